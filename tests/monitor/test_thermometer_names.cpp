// SPDX-License-Identifier: GPL-3.0-or-later
// The lasting name of a thermometer, the names of [Thermometers] that are
// refused, and the one-to-one forms of a name: folder, topic level, id.
#include "MqttMessages.h"
#include "ThermometerNames.h"

#include <mosquitto.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using hidvarnok::CIniFile;
using hidvarnok::CThermometerNames;

CThermometerNames NamesOf(const std::string& section)
{
    CIniFile ini;
    ini.Parse("[Thermometers]\n" + section);
    return CThermometerNames(ini);
}

TEST(ThermometerNames, NameFromThermometersSectionElseTheLocation)
{
    CIniFile ini;
    ini.Parse("[ConfigInfo]\n1-1.3=not here\n[Thermometers]\n1-1.2 = Freezer A \n1-1.4=\n"
              "usb-0000:00:14.0-1/input0=Rack 2\n");
    const CThermometerNames names(ini);
    const struct {
        const char* location;
        const char* name;
    } cases[] = {
        {"1-1.2", "Freezer A"},
        {"1-1.3", "1-1.3"},  // a key of another section
        {"1-1.4", "1-1.4"},  // an empty name
        {"usb-0000:00:14.0-1/input0", "Rack 2"},
        {"USB-0000:00:14.0-1/INPUT0", "Rack 2"},  // as Config.ini matches keys
        {"/dev/hidraw3", "/dev/hidraw3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.NameOf(c.location), c.name) << c.location;
    EXPECT_EQ(names.Problems(), std::vector<std::string>{});
    EXPECT_EQ(CThermometerNames().NameOf("1-1.2"), "1-1.2");
}

// Plain names keep the folders, topics and ids they always had; the rest is
// escaped, never folded.
TEST(ThermometerNames, FormsOfAName)
{
    const struct {
        std::string name;
        const char* folder;
        const char* topic;
        const char* id;
    } cases[] = {
        {"Freezer A", "Freezer A", "Freezer A", "Freezer_A"},
        {"HID Device 01", "HID Device 01", "HID Device 01", "HID_Device_01"},
        {"Rack_2-b", "Rack_2-b", "Rack_2-b", "Rack_-5F2-b"},
        {"1-1.2", "1-1.2", "1-1.2", "1-1_-2E2"},
        {"A -B", "A -B", "A -B", "A_-20-B"},
        {"/dev/hidraw3", "%2Fdev%2Fhidraw3", "%2Fdev%2Fhidraw3", "_-2Fdev_-2Fhidraw3"},
        {"usb-0000:00:14.0-1/input0", "usb-0000:00:14.0-1%2Finput0", "usb-0000:00:14.0-1%2Finput0",
         "usb-0000_-3A00_-3A14_-2E0-1_-2Finput0"},
        {"50% #1+", "50%25 #1+", "50%25 %231%2B", "50_-25__-231_-2B"},
        {"Кухня", "Кухня", "Кухня", "_-D0_-9A_-D1_-83_-D1_-85_-D0_-BD_-D1_-8F"},
        {"..", "%2E.", "..", "_-2E_-2E"},
        {".profile", ".profile", ".profile", "_-2Eprofile"},
        {"", "%", "", ""},
        {"a\tb\xC2\x85\xFF", "a\tb\xC2\x85\xFF", "a%09b%C2%85%FF", "a_-09b_-C2_-85_-FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hidvarnok::ThermometerFolder(c.name), c.folder) << c.name;
        EXPECT_EQ(hidvarnok::TopicLevel(c.name), c.topic) << c.name;
        EXPECT_EQ(hidvarnok::NameIdPart(c.name), c.id) << c.name;
    }
    const struct {
        const char* host;
        const char* id;
    } hosts[] = {{"lab-pc", "lab-pc"}, {"pi.lan", "pi-x2Elan"}, {"my_host", "my-x5Fhost"}, {"box-xen", "box-x2Dxen"}};
    for (const auto& h : hosts)
        EXPECT_EQ(hidvarnok::HostIdPart(h.host), h.id) << h.host;
}

// Pairs of entries: either every thermometer ends with a folder, a topic and
// an id of its own, or the refusal names the entries.
TEST(ThermometerNames, NamesThatWouldMeetAreRefusedNamingTheEntries)
{
    const struct {
        std::string section;
        std::vector<std::string> problems;
    } cases[] = {
        {"1-1.2=Twin\n1-1.3=Twin\n",
         {"[Thermometers]: 1-1.2=Twin and 1-1.3=Twin give the same name; both use their location"}},
        {"1-1.2=a/b\n1-1.3=a_b\n", {}},
        {"1-1.2=冰箱\n1-1.3=冷柜\n", {}},
        {"1-1.2=Кухня\n1-1.3=Склад\n", {}},
        {"1-1.2=Freezer A\n1-1.3=Freezer_A\n1-1.4=Freezer.A\n1-1.5=Freezer/A\n", {}},
        {"1-1.2=Freezer\tA\n1-1.3=Freezer A\n",
         {"[Thermometers]: 1-1.2=Freezer\\x09A holds a control character; 1-1.2 uses its location"}},
        {"1-1.2=Freezer\rA\n1-1.3=Freezer A\n",
         {"[Thermometers]: 1-1.2=Freezer\\x0DA holds a control character; 1-1.2 uses its location"}},
        {"1-1.2=Next\xC2\x85Line\n",
         {"[Thermometers]: 1-1.2=Next\\xC2\\x85Line holds a control character; 1-1.2 uses its location"}},
        {"1-1.2=Bad\xFF\n", {"[Thermometers]: 1-1.2=Bad\\xFF is not UTF-8; 1-1.2 uses its location"}},
        // Format characters: a byte-order mark before a name, a right-to-left override.
        {"1-1.2=\xEF\xBB\xBF" "Freezer\n1-1.3=Freezer\n",
         {"[Thermometers]: 1-1.2=\\xEF\\xBB\\xBF" "Freezer holds a format character; 1-1.2 uses its location"}},
        {"1-1.2=\xE2\x80\xAElive\n",
         {"[Thermometers]: 1-1.2=\\xE2\\x80\\xAElive holds a format character; 1-1.2 uses its location"}},
        // The joiners are text inside emoji and Persian words; a DEL is not.
        {"1-1.2=\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xAC lab\n1-1.3=\xF0\x9F\x91\xA9 lab\n", {}},
        {"1-1.2=\xDB\x8C\xD8\xAE\xDA\x86\xD8\xA7\xD9\x84\xE2\x80\x8C\xD9\x87\xD8\xA7\n", {}},
        {"1-1.2=\xE2\x80\x8D\n", {"[Thermometers]: 1-1.2=\xE2\x80\x8D has no visible character; 1-1.2 uses its location"}},
        {"1-1.2= \xE2\x80\x8C \n", {"[Thermometers]: 1-1.2=\xE2\x80\x8C has no visible character; 1-1.2 uses its location"}},
        {"1-1.2=Freezer\x7F" "A\n1-1.3=Cellar\n",
         {"[Thermometers]: 1-1.2=Freezer\\x7FA holds a control character; 1-1.2 uses its location"}},
        // The same name precomposed and decomposed.
        {"1-1.2=Caf\xC3\xA9\n1-1.3=Cafe\xCC\x81\n",
         {"[Thermometers]: 1-1.2=Caf\xC3\xA9 and 1-1.3=Cafe\xCC\x81 give the same name; both use their location"}},
        {"1-1.2=Freezer\n1-1.3=1-1.2\n",
         {"[Thermometers]: 1-1.3=1-1.2 is the location of the entry 1-1.2=Freezer; 1-1.3 uses its location"}},
        {"1-1.2=1-1.2\n1-1.3=\n", {}},  // its own location
        {"1-1.2=Twin\n1-1.3=Twin\n1-1.4=Twin\n1-1.5=1-1.2\n",
         {"[Thermometers]: 1-1.5=1-1.2 is the location of the entry 1-1.2=Twin; 1-1.5 uses its location",
          "[Thermometers]: 1-1.2=Twin, 1-1.3=Twin and 1-1.4=Twin give the same name; all use their location"}},
        {"1-1.2=" + std::string(200, 'a') + std::string(20, '/') + "\n1-1.3=" + std::string(255, 'b') + "\n",
         {"[Thermometers]: 1-1.2=" + std::string(200, 'a') + std::string(20, '/')
          + " is too long: its folder would have 260 bytes, at most 255; 1-1.2 uses its location"}},
    };
    const std::vector<std::string> locations = {"1-1.2", "1-1.3", "1-1.4", "1-1.5"};
    for (const auto& c : cases) {
        const CThermometerNames names = NamesOf(c.section);
        EXPECT_EQ(names.Problems(), c.problems) << c.section;
        hidvarnok::MqttSettings settings;
        settings.hostName = "lab-pc";
        std::set<std::string> folders, topics, ids;
        for (const std::string& location : locations) {
            const std::string name = names.NameOf(location);
            EXPECT_TRUE(folders.insert(hidvarnok::ThermometerFolder(name)).second) << c.section << name;
            EXPECT_TRUE(topics.insert(hidvarnok::StateTopic(settings, name)).second) << c.section << name;
            EXPECT_TRUE(ids.insert(hidvarnok::UniqueId(settings, name)).second) << c.section << name;
        }
    }
}

// Every text over an alphabet of troublemakers up to four characters long,
// then longer ones drawn at random.
std::vector<std::string> NastyTexts()
{
    const std::vector<std::string> alphabet = {"a",  "F",  "2",  "x",         "_",    "-",    "%",
                                               "/",  ".",  "+",  "#",         " ",    "\t",   "\xC3\xA9",
                                               "冰", "\xFF", std::string(1, '\0'), "\xC2\x85", "\xEF\xBF\xBE"};
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const std::string& piece : alphabet)
                texts.push_back(texts[i] + piece);
        from = to;
    }
    std::mt19937 random(19);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (std::size_t n = 5 + random() % 8; n > 0; --n)
            text += alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    return texts;
}

void ExpectOneToOne(const std::vector<std::string>& texts, const std::function<std::string(const std::string&)>& form,
                    const std::function<bool(const std::string&)>& fits, const char* what)
{
    std::map<std::string, std::string> seen;
    int faults = 0;
    for (const std::string& text : texts) {
        const std::string out = form(text);
        const auto [at, added] = seen.emplace(out, text);
        if ((!added && at->second != text) || !fits(out)) {
            ADD_FAILURE() << what << ": \"" << text << "\" gives \"" << out << "\""
                          << (added ? ", which does not fit" : ", as does \"" + at->second + "\"");
            if (++faults == 10)
                return;
        }
    }
}

TEST(ThermometerNames, FormsAreOneToOneAndFit)
{
    const std::vector<std::string> texts = NastyTexts();
    ExpectOneToOne(
        texts, hidvarnok::ThermometerFolder,
        [](const std::string& folder) {
            return !folder.empty() && folder != "." && folder != ".."
                && folder.find_first_of(std::string("/\0", 2)) == std::string::npos;
        },
        "folder");
    ExpectOneToOne(
        texts, hidvarnok::TopicLevel,
        [](const std::string& level) {
            const std::string topic = "lab/" + level + "/temperature";
            return level.find('/') == std::string::npos
                && mosquitto_pub_topic_check2(topic.c_str(), topic.size()) == MOSQ_ERR_SUCCESS
                && mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS;
        },
        "topic level");

    const auto idFits = [](const std::string& id) {
        return id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")
            == std::string::npos;
    };
    ExpectOneToOne(texts, hidvarnok::NameIdPart, idFits, "name id part");
    ExpectOneToOne(
        texts, hidvarnok::HostIdPart,
        [&](const std::string& id) { return idFits(id) && id.find('_') == std::string::npos; }, "host id part");

    // Host and name together: every pair of short texts.
    std::vector<std::string> shortTexts;
    for (const std::string& text : texts)
        if (text.size() <= 2)
            shortTexts.push_back(text);
    std::vector<std::string> pairs;
    for (const std::string& host : shortTexts)
        for (const std::string& name : shortTexts)
            pairs.push_back(host + '\n' + name);  // no alphabet holds '\n'
    ExpectOneToOne(
        pairs,
        [](const std::string& pair) {
            hidvarnok::MqttSettings settings;
            settings.hostName = pair.substr(0, pair.find('\n'));
            return hidvarnok::UniqueId(settings, pair.substr(pair.find('\n') + 1));
        },
        idFits, "unique_id");
}

}  // namespace
