// SPDX-License-Identifier: GPL-3.0-or-later
// Delivery of one e-mail report to a local aiosmtpd: CEmailReport (the client in
// process) against the curl command delivering the same message to the same
// server, alternated in one run. Prints the median of each and their ratio;
// exits 1 when the report takes more than 1.5 times curl's median. curl is
// timed twice: the whole command (what a script calling curl waits), and the
// transfer alone as curl reports it (%{time_total}, without its start-up), which
// is the like-for-like figure for a client running inside the program.
//   bench_smtp [rounds]     (default 40, after 3 rounds of warm-up)
#include "SmtpClient.h"
#include "EmailReport.h"
#include "MailTestKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using mailtest::SmtpServer;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row
{
    const char* name;
    double report;
    double curl;           // the whole command
    double curlTransfer;   // curl's own %{time_total}
};

// Alternates one report and one curl run per round; false when either failed.
bool Measure(const char* name, SmtpServer& server, const EmailSettings& settings, const SmtpOptions& options,
             const std::vector<std::string>& curlArgs, int rounds, std::vector<Row>& rows)
{
    CEmailReport report;
    report.SetSmtpOptions(options);
    report.Apply(settings, SmtpServer::kPassword);

    // The message curl sends is the one the report delivered first.
    std::string error;
    if (!report.SendReport(error, 23.5, true) || server.Messages().empty()) {
        std::fprintf(stderr, "%s: the report failed: %s\n", name, error.c_str());
        return false;
    }
    const std::string message = server.Messages().front();
    std::vector<std::string> curl = curlArgs;
    curl.insert(curl.end(), {"--upload-file", message, "--write-out", "%{time_total}"});

    std::vector<double> ours, theirs, transfer;
    for (int i = -3; i < rounds; ++i) {
        auto t0 = Clock::now();
        const bool sent = report.SendReport(error, 23.5, true);
        const double a = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        t0 = Clock::now();
        std::string out;
        const int status = mailtest::Run(curl, &out);
        const double b = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!sent || status != 0) {
            std::fprintf(stderr, "%s: round %d failed: report %s, curl exit %d\n", name, i,
                         sent ? "sent" : error.c_str(), status);
            return false;
        }
        if (i >= 0) {
            ours.push_back(a);
            theirs.push_back(b);
            transfer.push_back(std::atof(out.c_str()) * 1000.0);
        }
    }
    rows.push_back({name, Median(ours), Median(theirs), Median(transfer)});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    std::vector<Row> rows;

    SmtpServer plain("plain");
    if (!plain.Running()) {
        std::fprintf(stderr, "aiosmtpd did not start\n");
        return 2;
    }
    EmailSettings s;
    s.smtp = plain.Address();
    s.email = "hid@example.com";
    s.userName = SmtpServer::kUser;
    s.reciveEmail = "one@example.com,two@example.com";
    s.subjectPrefix = "HidVarnok";
    s.periodic = true;
    s.plainLogin = true;   // the plain server has no TLS; the STARTTLS one below does not need it
    const std::string user = std::string(SmtpServer::kUser) + ":" + SmtpServer::kPassword;
    const std::vector<std::string> curlBase = {"/usr/bin/curl", "--silent", "--show-error",
                                               "--mail-from", "hid@example.com",
                                               "--mail-rcpt", "one@example.com", "--mail-rcpt", "two@example.com",
                                               "--user", user, "--login-options", "AUTH=LOGIN"};
    std::vector<std::string> curlPlain = curlBase;
    curlPlain.insert(curlPlain.end(), {"--url", "smtp://" + plain.Address()});
    if (!Measure("plain, AUTH LOGIN", plain, s, SmtpOptions{}, curlPlain, rounds, rows))
        return 2;

    // The same over STARTTLS with certificate checks on both sides.
    const auto& certs = mailtest::Certs::Get();
    SmtpServer tls("starttls", certs.serverCert, certs.serverKey);
    if (tls.Running()) {
        s.smtp = "localhost:" + std::to_string(tls.Port());
        SmtpOptions options;
        options.caFile = certs.caFile;
        std::vector<std::string> curlTls = curlBase;
        curlTls.insert(curlTls.end(), {"--ssl-reqd", "--cacert", certs.caFile, "--url",
                                       "smtp://localhost:" + std::to_string(tls.Port())});
        Measure("STARTTLS, AUTH LOGIN", tls, s, options, curlTls, rounds, rows);
    }

    std::printf("One report delivered to a local aiosmtpd, median of %d rounds each:\n", rounds);
    std::printf("%-22s %12s %12s %7s %14s %7s\n", "", "CEmailReport", "curl", "ratio", "curl transfer", "ratio");
    for (const Row& r : rows)
        std::printf("%-22s %9.2f ms %9.2f ms %7.2f %11.2f ms %7.2f\n", r.name, r.report, r.curl,
                    r.report / r.curl, r.curlTransfer, r.report / r.curlTransfer);
    // The figure: against the whole curl command, and against its transfer alone.
    const double ratio = std::max(rows.front().report / rows.front().curl,
                                  rows.front().report / rows.front().curlTransfer);
    std::printf("figure (plain, the larger ratio): %.2f, bound 1.5: %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return ratio <= 1.5 ? 0 : 1;
}
