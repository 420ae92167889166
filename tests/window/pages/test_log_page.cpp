// SPDX-License-Identifier: GPL-3.0-or-later
// The "Log" page: columns, headings, widths, row texts, the wrap's ResetList,
// and a full table of 32768 rows.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <cstdlib>
#include <ctime>

#include "DialogUnits.h"
#include "LogPage.h"

namespace {

// 2009-06-01 14:03:07 UTC.
constexpr std::time_t kWhen = 1243864987;

class LogPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    page.SetClock([this] { return now; });
  }
  QString Cell(int row, int column) const {
    return page.Model()->index(row, column).data().toString();
  }
  CLogPage page;
  std::time_t now = kWhen;
};

}  // namespace

TEST_F(LogPageTest, TheListIsFoundByItsId) {
  EXPECT_EQ(page.findChild<QTableView*>("1012"), page.List());
  EXPECT_EQ(CLogPage::IDC_LIST, 1012);
  EXPECT_EQ(page.List()->geometry(), CDialogUnits(&page).Rect(3, 1, 287, 219));
}

TEST_F(LogPageTest, StartsEmptyWithItsThreeColumns) {
  QAbstractItemModel* model = page.List()->model();
  EXPECT_EQ(model->rowCount(), 0);
  ASSERT_EQ(model->columnCount(), 3);
  const char* headings[] = {"NO", "DateTime", "Temp"};
  const int widths[] = {100, 180, 130};
  const int alignments[] = {int(Qt::AlignCenter), int(Qt::AlignLeft | Qt::AlignVCenter),
                            int(Qt::AlignLeft | Qt::AlignVCenter)};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headings[c]);
    EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), alignments[c]);
    EXPECT_EQ(page.List()->columnWidth(c), widths[c]);
  }
  EXPECT_TRUE(page.List()->showGrid());
  EXPECT_EQ(page.List()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(page.List()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(LogPageTest, ARowHasItsNumberTimeAndTemperature) {
  page.AddRow(1, -5.0, true);
  ASSERT_EQ(page.Model()->rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(0, 1), "2009-06-01 14:03:07");
  EXPECT_EQ(Cell(0, 2), "-5.00 C");
  EXPECT_EQ(page.Model()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  EXPECT_EQ(page.Model()->index(0, 2).data(Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignLeft | Qt::AlignVCenter));
}

TEST_F(LogPageTest, TemperaturesHaveTwoDecimalsAndTheUnitOfTheirRow) {
  struct Case {
    double t;
    bool celsius;
    const char* text;
  };
  const Case cases[] = {
      {-5.0, true, "-5.00 C"},   {98.6, false, "98.60 F"}, {21.456, true, "21.46 C"},
      {0.0, true, "0.00 C"},     {-0.004, false, "-0.00 F"}, {1234.5, false, "1234.50 F"},
  };
  int n = 0;
  for (const Case& c : cases) page.AddRow(++n, c.t, c.celsius);
  // After the unit has switched, earlier rows keep their letter.
  for (int i = 0; i < n; ++i) EXPECT_EQ(Cell(i, 2), cases[i].text) << i;
}

TEST_F(LogPageTest, EachRowKeepsTheTimeItWasAddedAt) {
  page.AddRow(1, 20.0, true);
  now = kWhen + 3600 * 24 + 61;
  page.AddRow(2, 20.0, true);
  EXPECT_EQ(Cell(0, 1), "2009-06-01 14:03:07");
  EXPECT_EQ(Cell(1, 1), "2009-06-02 14:04:08");
}

TEST_F(LogPageTest, RowNGoesToIndexNMinusOne) {
  for (int n = 1; n <= 5; ++n) page.AddRow(n, n, true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Cell(i, 0), QString::number(i + 1));
}

TEST_F(LogPageTest, AddingARowSwitchesTheHorizontalScrollBarOn) {
  page.AddRow(1, 20.0, true);
  EXPECT_EQ(page.List()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  page.ResetList();
  EXPECT_EQ(page.List()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(LogPageTest, ResetListEmptiesTheTableAndRestoresTheColumns) {
  for (int n = 1; n <= 10; ++n) page.AddRow(n, 20.0, true);
  page.List()->setColumnWidth(1, 33);
  page.ResetList();
  EXPECT_EQ(page.Model()->rowCount(), 0);
  EXPECT_EQ(page.Model()->columnCount(), 3);
  EXPECT_EQ(page.List()->columnWidth(1), 180);
  page.AddRow(1, 30.0, false);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(0, 2), "30.00 F");
}

TEST_F(LogPageTest, HoldsAFullTableAndStartsAfreshAfterTheWrap) {
  page.resize(page.sizeHint());
  page.show();
  for (int n = 1; n <= 32768; ++n) page.AddRow(n, n * 0.01, true);
  ASSERT_EQ(page.Model()->rowCount(), 32768);
  EXPECT_EQ(Cell(32767, 0), "32768");
  EXPECT_EQ(Cell(32767, 2), "327.68 C");
  // The list is not scrolled to the new rows.
  EXPECT_EQ(page.List()->verticalScrollBar()->value(), 0);
  // What the acquisition cycle does for the 32769th reading.
  page.ResetList();
  page.AddRow(1, 21.0, true);
  ASSERT_EQ(page.Model()->rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(0, 2), "21.00 C");
}

// The dialog-unit helper that places the controls of every page.
TEST(DialogUnits, AQuarterOfTheAverageWidthAndAnEighthOfTheHeight) {
  QFont font;
  font.setPixelSize(13);
  const CDialogUnits du(font);
  const QFontMetrics metrics(font);
  EXPECT_EQ(du.BaseY(), metrics.height());
  const int letters =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(du.BaseX(), (letters / 26 + 1) / 2);
  EXPECT_EQ(du.X(4), du.BaseX());
  EXPECT_EQ(du.Y(8), du.BaseY());
  EXPECT_EQ(du.X(0), 0);
  // Rounded to the nearest pixel.
  EXPECT_EQ(du.X(6), (6 * du.BaseX() + 2) / 4);
  EXPECT_EQ(du.Y(3), (3 * du.BaseY() + 4) / 8);
  EXPECT_EQ(du.Rect(3, 1, 287, 219), QRect(du.X(3), du.Y(1), du.X(287), du.Y(219)));
  // A bigger font gives bigger units.
  QFont big = font;
  big.setPixelSize(26);
  EXPECT_GT(CDialogUnits(big).X(100), du.X(100));
}
