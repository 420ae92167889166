// SPDX-License-Identifier: GPL-3.0-or-later
// The Settings and E-mail pages as a reader sees them, in English and in
// Chinese, at the window's first size and larger: each label's text on the
// line of its field's, the labels of a column starting at one edge, the
// fields of a column too, and every text whole inside its control.
#include "window_fixture.h"

#include "EmailPage.h"
#include "SettingPage.h"
#include "Translation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTranslator>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace hidvarnok::test {
namespace {

// Two controls on one line: a label and its field, or buttons side by side.
struct Row {
    // Both numbers are control ids; the page's widgets carry them as decimal object names, which
    // is how the test finds them.
    int first;
    int second;
};

// Controls that start at one left edge: a label's or button's text, a
// field's or frame's box.
using Column = std::vector<int>;

struct PageCase {
    // Serves as the trace label and also selects the page: "Setting" means the Settings page, any
    // other name the E-mail page.
    const char* name;
    std::vector<Row> rows;
    std::vector<Column> columns;
};

// An id listed here has to exist on its page, or the test stops there. A column needs at least one
// entry, since its first control is the reference for the others, and its controls should be of
// one kind, because text edges and box edges are measured differently.
const PageCase kPages[] = {
    {"Setting",
     {{CSettingPage::IDC_CENTIGRADE, CSettingPage::IDC_FAHRENHEIT},
      {CSettingPage::IDC_SAVE_DIR_LABEL, CSettingPage::IDC_SAVE_DIR},
      {CSettingPage::IDC_SAVE_DIR, CSettingPage::IDC_BROWSE},
      {CSettingPage::IDC_SAVE_ITEMS_LABEL, CSettingPage::IDC_SAVE_ITEMS},
      {CSettingPage::IDC_SAVE_INTERVAL_LABEL, CSettingPage::IDC_SAVE_INTERVAL}},
     {{CSettingPage::IDC_UNIT_GROUP, CSettingPage::IDC_SAVE_GROUP},
      {CSettingPage::IDC_SAVE_DIR_LABEL, CSettingPage::IDC_SAVE_ITEMS_LABEL, CSettingPage::IDC_SAVE_INTERVAL_LABEL},
      {CSettingPage::IDC_SAVE_DIR, CSettingPage::IDC_SAVE_ITEMS, CSettingPage::IDC_SAVE_INTERVAL}}},
    {"Email",
     {{CEmailPage::IDC_SMTP_LABEL, CEmailPage::IDC_SMTP},
      {CEmailPage::IDC_EMAIL_LABEL, CEmailPage::IDC_EMAIL},
      {CEmailPage::IDC_USER_NAME_LABEL, CEmailPage::IDC_USER_NAME},
      {CEmailPage::IDC_PASSWORD_LABEL, CEmailPage::IDC_PASSWORD},
      {CEmailPage::IDC_SENDING, CEmailPage::IDC_STOP},
      {CEmailPage::IDC_UPPER_LABEL, CEmailPage::IDC_UPPER},
      {CEmailPage::IDC_LOWER_LABEL, CEmailPage::IDC_LOWER},
      {CEmailPage::IDC_SEARIATE, CEmailPage::IDC_ALARM},
      {CEmailPage::IDC_TEST, CEmailPage::IDC_APPLY},
      {CEmailPage::IDC_NO_LOGIN, CEmailPage::IDC_REMEMBER}},
     {{CEmailPage::IDC_EMAIL_GROUP, CEmailPage::IDC_RECIVE_GROUP, CEmailPage::IDC_SUBJECT_GROUP,
       CEmailPage::IDC_CONDITION_GROUP},
      {CEmailPage::IDC_MODE_GROUP, CEmailPage::IDC_SUCCESSED_GROUP, CEmailPage::IDC_INTERVAL_GROUP,
       CEmailPage::IDC_ALARM_GROUP},
      {CEmailPage::IDC_SMTP_LABEL, CEmailPage::IDC_EMAIL_LABEL, CEmailPage::IDC_USER_NAME_LABEL,
       CEmailPage::IDC_PASSWORD_LABEL},
      {CEmailPage::IDC_SMTP, CEmailPage::IDC_EMAIL, CEmailPage::IDC_USER_NAME, CEmailPage::IDC_PASSWORD},
      {CEmailPage::IDC_UPPER_LABEL, CEmailPage::IDC_LOWER_LABEL},
      {CEmailPage::IDC_UPPER, CEmailPage::IDC_LOWER}}},
};

// Where a control draws its one line of text, as the style lays it out (for
// a field, the line its text is typed on), and the room it has for it; in
// the control's coordinates.
struct TextPlace {
    // May be larger than the room or stick out of it; it is not clipped, and that is how a cut
    // text is noticed.
    QRect drawn;
    QRect room;
};

// Works out the geometry from the font metrics and the style's own layout queries, without
// painting. The control must not be null. A kind with no branch here, such as a group box, gets an
// empty place and no text, so callers compare group boxes by their position instead.
TextPlace PlaceOfText(const QWidget* control)
{
    const QFontMetrics metrics = control->fontMetrics();
    QRect place;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        place = label->contentsRect().marginsRemoved(QMargins(label->margin(), label->margin(), label->margin(),
                                                              label->margin()));
        // A negative indent leaves the choice to QLabel: half the width of an "x" when the label
        // has a frame, otherwise nothing. The indent then applies only to the edge the text is
        // aligned to, so a vertically centred label keeps its full height.
        const int indent = label->indent() >= 0 ? label->indent()
                           : label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2
                                                     : 0;
        alignment = label->alignment();
        if (alignment & Qt::AlignLeft)
            place.setLeft(place.left() + indent);
        if (alignment & Qt::AlignTop)
            place.setTop(place.top() + indent);
        if (alignment & Qt::AlignBottom)
            place.setBottom(place.bottom() - indent);
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QStyleOptionButton option;
        // initFrom takes over the rectangle, state and font of the widget but not its text, which
        // is set separately.
        option.initFrom(button);
        option.text = button->text();
        const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
        const bool check = qobject_cast<const QCheckBox*>(button) != nullptr;
        if (radio || check) {
            // The contents rectangle leaves out the indicator, so the text's left edge is where
            // the words begin, not where the circle or box does.
            place = button->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                                    &option, button);
        } else {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
            // Only the width loses the margin: a button 100 wide with a margin of 5 leaves 90 for
            // its text, at full height.
            place = button->rect().marginsRemoved(QMargins(margin, 0, margin, 0));
            alignment = Qt::AlignCenter;
        }
        text = button->text();
    } else if (const auto* box = qobject_cast<const QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        place = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        text = box->currentText();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // A field without a frame gets a line width of 0, so the style takes nothing off for a
        // border.
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        place = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit) - edit->textMargins();
        text = edit->text();
    }
    // An empty field still yields a rectangle one line high, so its middle can be compared with
    // that of its label.
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    // alignedRect does not shrink the text to fit: 120 pixels centred in a room of 100 start 10
    // pixels left of it and end 10 pixels right of it.
    return {QStyle::alignedRect(Qt::LeftToRight, alignment, size, place), place};
}

// The line of text in the page's coordinates.
QRect TextRect(const QWidget* control)
{
    // pos() is relative to the control's parent, so the result is in page coordinates for direct
    // children of the page.
    return PlaceOfText(control).drawn.translated(control->pos());
}

std::string Name(const QWidget* control)
{
    // Reading the property by name works for labels, buttons and line edits alike; combo boxes and
    // group boxes have no "text" property and show empty quotes.
    return control->objectName().toStdString() + " \"" + control->property("text").toString().toStdString() + "\"";
}

// The first parameter is the language to load, the second the window size; an invalid size keeps
// the one the window opens with.
class PageAlignment : public WindowTest, public ::testing::WithParamInterface<std::tuple<const char*, QSize>>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        translator = LoadTranslation(QString::fromLatin1(std::get<0>(GetParam())));
        // A failure here skips the test body, but TearDown still runs and so has to cope with a
        // null translator.
        ASSERT_NE(translator, nullptr);
        QCoreApplication::installTranslator(translator.get());
    }

    void TearDown() override
    {
        // The window goes first, because removing a translator sends a language change to the
        // widgets that still exist.
        window.reset();
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }

    // installTranslator does not take ownership, so the fixture keeps the translator alive for as
    // long as it is installed.
    std::unique_ptr<QTranslator> translator;
};

TEST_P(PageAlignment, LabelsFieldsAndBoxesLineUpAndShowTheirWholeTexts)
{
    Open();
    if (std::get<1>(GetParam()).isValid())
        window->resize(std::get<1>(GetParam()));
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        QWidget* page = std::string(c.name) == "Setting" ? static_cast<QWidget*>(window->SettingPage())
                                                         : window->EmailPage();
        window->Tabs()->setCurrentWidget(page);
        // Resizing and switching tabs can leave layout events pending; they have to run before any
        // position is read.
        QCoreApplication::processEvents();
        const auto control = [page](int id) { return page->findChild<QWidget*>(QString::number(id)); };
        for (const Row& row : c.rows) {
            const QWidget* first = control(row.first);
            const QWidget* second = control(row.second);
            // Stops the whole test, since both pointers are dereferenced right below.
            ASSERT_TRUE(first && second) << row.first << " " << row.second;
            // The floating-point rectangle keeps half pixels: a line at y 10 and 15 high has its
            // middle at 17.5, where QRect::center() would give 17.
            const double firstMiddle = TextRect(first).toRectF().center().y();
            const double secondMiddle = TextRect(second).toRectF().center().y();
            EXPECT_NEAR(firstMiddle, secondMiddle, 1.0)
                << Name(first) << " and " << Name(second) << " stand on different lines";
        }
        for (const Column& column : c.columns) {
            // The first pass of the loop looks up this same control and checks it for null before
            // top is used.
            const QWidget* top = control(column.front());
            for (int id : column) {
                const QWidget* below = control(id);
                ASSERT_NE(below, nullptr) << id;
                // Fields and group boxes are compared by their visible box; labels and buttons by
                // where their text starts, since margins and indents can set that apart from the
                // widget's edge.
                const bool field = qobject_cast<const QLineEdit*>(below) || qobject_cast<const QComboBox*>(below)
                                   || qobject_cast<const QGroupBox*>(below);
                const int left = field ? below->x() : TextRect(below).left();
                const int topLeft = field ? top->x() : TextRect(top).left();
                EXPECT_NEAR(left, topLeft, 1) << Name(below) << " starts off the column of " << Name(top);
            }
        }
        // Covers the page's controls whether or not the table lists them, but not parts nested
        // inside another control, such as the line edit within an editable combo box.
        for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const bool text = qobject_cast<const QLabel*>(child) || qobject_cast<const QAbstractButton*>(child)
                              || qobject_cast<const QLineEdit*>(child) || qobject_cast<const QComboBox*>(child);
            const auto* label = qobject_cast<const QLabel*>(child);
            // PlaceOfText measures a single line, so a label that wraps its words would be
            // reported as cut though it is whole.
            if (!text || (label && label->wordWrap()))
                continue;
            const TextPlace place = PlaceOfText(child);
            // A text exactly as large as its room passes; one that is too wide or too high fails.
            EXPECT_TRUE(place.room.contains(place.drawn))
                << Name(child) << " cuts its text: " << place.drawn.width() << "x" << place.drawn.height()
                << " in " << place.room.width() << "x" << place.room.height();
        }
    }
}

// Two languages by two sizes make four runs; the default QSize() is invalid and stands for the
// window's first size.
INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, PageAlignment,
                         ::testing::Combine(::testing::Values("en", "zh_CN"),
                                            ::testing::Values(QSize(), QSize(1280, 800))),
                         [](const auto& tested) {
                             const QSize size = std::get<1>(tested.param);
                             // Test names may hold only letters, digits and underscores, and must
                             // differ: this gives en_first or zh_CN_1280x800. The comparison goes
                             // through std::string so that it looks at the characters, not the
                             // pointers.
                             return std::string(std::get<0>(tested.param) == std::string("en") ? "en" : "zh_CN") + "_"
                                    + (size.isValid() ? std::to_string(size.width()) + "x"
                                                            + std::to_string(size.height())
                                                      : std::string("first"));
                         });

}  // namespace
}  // namespace hidvarnok::test
