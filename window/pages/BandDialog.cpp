// SPDX-License-Identifier: GPL-3.0-or-later
// See BandDialog.h.
#include "BandDialog.h"

#include "AlarmSettings.h"
#include "Config.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Shows an alarm band's two limits as editable text and reads them back when OK is pressed. The
// constructor fills the boxes through LimitText, where a missing limit becomes an empty box. OK
// leads to accept, which parses both boxes into the value members and closes the dialog only if
// they pass; otherwise the problem label says why and the dialog stays open.
QString LimitText(std::optional<double> limit)
{
    return limit ? QString::fromStdString(hidvarnok::FormatFixed2(*limit)) : QString();
}

}  // namespace

CBandDialog::CBandDialog(const QString& name, std::optional<double> lower, std::optional<double> upper,
                         bool limitsCelsius, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("bandDialog"));
    setWindowTitle(tr("Alarm band of %1").arg(name));
    auto* form = new QFormLayout(this);
    const QString unit = limitsCelsius ? QStringLiteral("C") : QStringLiteral("F");
    m_lower = new QLineEdit(LimitText(lower), this);
    m_upper = new QLineEdit(LimitText(upper), this);
    form->addRow(tr("Lower limit (%1):").arg(unit), m_lower);
    form->addRow(tr("Upper limit (%1):").arg(unit), m_upper);
    form->addRow(new QLabel(tr("An empty box: no limit on that side."), this));
    m_problem = new QLabel(this);
    form->addRow(m_problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBandDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBandDialog::reject);
}

QString CBandDialog::Problem() const
{
    return m_problem->text();
}

void CBandDialog::accept()
{
    // Each entry refers to its value member, so the loop below writes straight into the dialog's
    // results.
    struct Box {
        QLineEdit* edit;
        QString name;
        std::optional<double>& value;
    } boxes[] = {{m_lower, tr("Lower limit"), m_lowerValue}, {m_upper, tr("Upper limit"), m_upperValue}};
    for (Box& box : boxes) {
        const QString text = box.edit->text().trimmed();
        // Drops what an earlier, refused attempt stored; an emptied box then stays without a
        // limit.
        box.value.reset();
        if (text.isEmpty())
            continue;
        box.value = hidvarnok::ParseDecimal(text.toStdString());
        if (!box.value) {
            m_problem->setText(tr("%1: \"%2\" is no number.").arg(box.name, text));
            return;
        }
    }
    // Compared only when both limits are given: 30 and 20 are refused, 20 and 20 pass.
    if (m_lowerValue && m_upperValue && *m_lowerValue > *m_upperValue) {
        m_problem->setText(tr("The lower limit is above the upper one."));
        return;
    }
    QDialog::accept();
}
