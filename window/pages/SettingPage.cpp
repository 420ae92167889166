// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page; see SettingPage.h.
#include "SettingPage.h"

#include "Acquisition.h"
#include "AcquisitionRules.h"
#include "Config.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "TextAlignment.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <optional>

namespace {

// Qt draws only the closed field of a combo box; the template's heights are
// those of the opened lists.
constexpr int kComboHeight = 14;

template <typename Widget>
Widget* Control(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// Radio buttons need the height of their own text whatever the font's units give.
void FitHeight(QWidget* widget)
{
    widget->resize(widget->width(), std::max(widget->height(), widget->sizeHint().height()));
}

QStringList IntervalEntries()
{
    QStringList entries;
    entries.reserve(CSettingPage::kLongestInterval);
    for (int i = 1; i <= CSettingPage::kLongestInterval; ++i)
        entries << QString::number(i);
    return entries;
}

QString CalibrationMessage(CAcquisition::CalibrationResult result)
{
    switch (result) {
    case CAcquisition::CalibrationResult::Written:
        return CSettingPage::tr("OK", "message: the calibration is written");
    case CAcquisition::CalibrationResult::Failed:
        return CSettingPage::tr("change error");
    case CAcquisition::CalibrationResult::OutOfRange:
        break;
    }
    return CSettingPage::tr("the data must between -11 and 11");
}

// The folder dialog opens on the save directory without its trailing
// separator; the root keeps its only one.
QString StartFolder(const std::string& saveDir)
{
    QString start = QString::fromStdString(saveDir);
    if (start.size() > 1 && start.endsWith(QLatin1Char('/')))
        start.chop(1);
    return start;
}

// Log file names are appended to the directory as they are.
std::string WithTrailingSeparator(const QString& folder)
{
    std::string path = folder.toStdString();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

QString ChooseFolderWithDialog(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, CSettingPage::tr("Please Select Work Directory:"), start);
}

}  // namespace

CSettingPage::CSettingPage(QWidget* parent) : QWidget(parent), m_chooseFolder(ChooseFolderWithDialog)
{
    setObjectName(QString::number(IDD));
    CreateControls();
}

QSize CSettingPage::sizeHint() const
{
    return CDialogUnits(this).Size(274, 220);
}

void CSettingPage::CreateControls()
{
    const CDialogUnits du(this);

    auto* unitGroup = Control(new QGroupBox(tr("Unit"), this), IDC_UNIT_GROUP);
    du.Place(unitGroup, 2, 0, 101, 55);
    m_centigrade = Control(new QRadioButton(tr("Centigrade"), this), IDC_CENTIGRADE);
    du.Place(m_centigrade, 6, 22, 49, 10);
    m_fahrenheit = Control(new QRadioButton(tr("Fahreheit"), this), IDC_FAHRENHEIT);
    du.Place(m_fahrenheit, 56, 23, 43, 10);
    FitHeight(m_centigrade);
    FitHeight(m_fahrenheit);
    connect(m_centigrade, &QRadioButton::clicked, this, &CSettingPage::UnitChanged);
    connect(m_fahrenheit, &QRadioButton::clicked, this, &CSettingPage::UnitChanged);

    auto* calibrationGroup = new QGroupBox(tr("Calibration"), this);
    du.Place(calibrationGroup, 4, 60, 100, 70);
    m_calibration = Control(new QLineEdit(this), IDC_CALIBRATION);
    du.Place(m_calibration, 23, 80, 39, 12);
    auto* ok = Control(new QPushButton(tr("OK"), this), IDC_CALIBRATION_OK);
    du.Place(ok, 23, 98, 38, 13);
    connect(ok, &QPushButton::clicked, this, &CSettingPage::OnCalibrationOk);

    auto* saveGroup = Control(new QGroupBox(tr("Save File"), this), IDC_SAVE_GROUP);
    du.Place(saveGroup, 3, 137, 190, 76);
    auto* saveDirLabel = Control(new QLabel(tr("Save Directry"), this), IDC_SAVE_DIR_LABEL);
    du.Place(saveDirLabel, 14, 156, 50, 11);
    auto* saveItemsLabel = Control(new QLabel(tr("Save Items"), this), IDC_SAVE_ITEMS_LABEL);
    du.Place(saveItemsLabel, 14, 171, 50, 11);
    auto* saveIntervalLabel = Control(new QLabel(tr("Save Interval"), this), IDC_SAVE_INTERVAL_LABEL);
    du.Place(saveIntervalLabel, 10, 186, 50, 11);
    m_saveDir = Control(new QLineEdit(this), IDC_SAVE_DIR);
    m_saveDir->setReadOnly(true);
    du.Place(m_saveDir, 69, 158, 68, 12);
    auto* browse = Control(new QPushButton(tr("Browse.."), this), IDC_BROWSE);
    du.Place(browse, 145, 156, 41, 14);
    connect(browse, &QPushButton::clicked, this, &CSettingPage::OnBrowse);

    // Typed numbers stay as typed: no completion, no new entries.
    m_saveItems = Control(new QComboBox(this), IDC_SAVE_ITEMS);
    m_saveItems->setEditable(true);
    m_saveItems->setInsertPolicy(QComboBox::NoInsert);
    m_saveItems->setCompleter(nullptr);
    m_saveItems->addItems({QStringLiteral("1000"), QStringLiteral("5000"), QStringLiteral("10000"),
                           QStringLiteral("20000"), QStringLiteral("50000")});
    du.Place(m_saveItems, 67, 174, 72, kComboHeight);
    connect(m_saveItems->lineEdit(), &QLineEdit::textEdited, this, &CSettingPage::OnSaveItemsTyped);
    connect(m_saveItems, qOverload<int>(&QComboBox::activated), this, &CSettingPage::OnSaveItemsChosen);

    const QStringList intervals = IntervalEntries();
    m_saveInterval = Control(new QComboBox(this), IDC_SAVE_INTERVAL);
    m_saveInterval->addItems(intervals);
    du.Place(m_saveInterval, 68, 191, 72, kComboHeight);
    connect(m_saveInterval, qOverload<int>(&QComboBox::activated), this, &CSettingPage::OnSelchangeSaveInterval);

    du.Place(Control(new QGroupBox(tr("Reading interval"), this), IDC_READ_GROUP), 138, 0, 113, 54);
    m_readInterval = Control(new QComboBox(this), IDC_READ_INTERVAL);
    m_readInterval->addItems(intervals);
    du.Place(m_readInterval, 157, 21, 73, kComboHeight);
    connect(m_readInterval, qOverload<int>(&QComboBox::activated), this, &CSettingPage::OnSelchangeReadInterval);

    // Nothing is shown until a thermometer has been found.
    for (QComboBox* list : {m_saveItems, m_saveInterval, m_readInterval})
        list->setCurrentIndex(-1);

    // The frames on the left form a column; the save folder's labels and
    // fields two more, each label on its field's line and the folder's
    // button on it too.
    AlignLabelTexts({saveDirLabel, saveItemsLabel, saveIntervalLabel});
    du.FitTexts(this, 274);
    AlignFrameEdges({unitGroup, calibrationGroup, saveGroup});
    AlignFieldEdges({m_saveDir, m_saveItems, m_saveInterval});
    AlignTextLine(saveDirLabel, m_saveDir);
    AlignTextLine(browse, m_saveDir);
    AlignTextLine(saveItemsLabel, m_saveItems);
    AlignTextLine(saveIntervalLabel, m_saveInterval);
}

void CSettingPage::ShowCalibration()
{
    const CThermometer* shown = m_acq->Chosen();
    m_calibration->setText(QString::asprintf("%0.1f", shown ? shown->Calibration() : 0.0));
}

void CSettingPage::ShowUnit()
{
    (m_acq->Settings().unitCelsius ? m_centigrade : m_fahrenheit)->setChecked(true);
    UnitChanged();
}

void CSettingPage::ShowReadInterval()
{
    m_readInterval->setCurrentIndex(m_acq->Settings().readInterval - 1);
}

void CSettingPage::ShowSaveSettings()
{
    const CycleSettings& settings = m_acq->Settings();
    ShowSaveDir();
    m_saveItems->setEditText(QString::number(settings.saveItems));
    m_saveInterval->setCurrentIndex(settings.saveInterval - 1);
}

void CSettingPage::UnitChanged()
{
    m_acq->SetUnit(m_centigrade->isChecked());
}

void CSettingPage::OnCalibrationOk()
{
    // Nothing reaches the thermometer unless the entry is a number in range
    // and the user confirmed it against the offset it holds now.
    const QString entry = m_calibration->text();
    const std::optional<int> tenths = hidvarnok::CalibrationTenths(entry.toStdString());
    if (!tenths) {
        ShowMessageBox(this, tr("%1 is not a number: nothing was written to the thermometer.").arg(entry));
        return;
    }
    if (*tenths < hidvarnok::kLowestCalibrationTenths || *tenths > hidvarnok::kHighestCalibrationTenths) {
        ShowMessageBox(this, CalibrationMessage(CAcquisition::CalibrationResult::OutOfRange));
        return;
    }
    const CThermometer* shown = m_acq->Chosen();
    const double now = shown ? shown->Calibration() : 0.0;
    QPointer<CSettingPage> page(this);
    // The question belongs to the window: the page's own boxes are its messages.
    AskMessageBox(window(),
                  tr("Write the calibration offset %1 into the thermometer? It holds %2 now.")
                      .arg(QString::asprintf("%+0.1f", *tenths / 10.0), QString::asprintf("%+0.1f", now)),
                  [page, tenths = *tenths] {
                      if (!page)
                          return;
                      page->m_acq->WriteCalibration(tenths, [page](CAcquisition::CalibrationResult result) {
                          if (page)
                              ShowMessageBox(page, CalibrationMessage(result));
                      });
                  });
}

void CSettingPage::OnBrowse()
{
    const QString chosen = m_chooseFolder(this, StartFolder(m_acq->Settings().saveDir));
    if (!chosen.isEmpty())
        m_acq->SetSaveDir(WithTrailingSeparator(chosen));
    ShowSaveDir();
}

void CSettingPage::ShowSaveDir()
{
    // A long path shows its start and its end; the whole path is the tool tip.
    const QString path = QString::fromStdString(m_acq->Settings().saveDir);
    const QMargins margins = m_saveDir->textMargins() + m_saveDir->contentsMargins();
    const int room = m_saveDir->width() - margins.left() - margins.right() - m_saveDir->fontMetrics().averageCharWidth();
    m_saveDir->setText(m_saveDir->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    m_saveDir->setToolTip(path);
}

void CSettingPage::OnSelchangeReadInterval(int index)
{
    // Entry i shows the number i + 1.
    m_acq->SetReadInterval(index + 1);
}

void CSettingPage::OnSaveItemsTyped(const QString& text)
{
    const int typed = hidvarnok::LeadingInt(text.toStdString());
    const int items = std::clamp(typed, kFewestSaveItems, kMostSaveItems);
    m_acq->SetSaveItems(items);
    if (items != typed)
        m_saveItems->setEditText(QString::number(items));
}

void CSettingPage::OnSaveItemsChosen(int index)
{
    m_acq->SetSaveItems(hidvarnok::LeadingInt(m_saveItems->itemText(index).toStdString()));
}

void CSettingPage::OnSelchangeSaveInterval(int index)
{
    m_acq->SetSaveInterval(index + 1);
}
