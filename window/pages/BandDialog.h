// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that sets one thermometer's own alarm band: a lower and an
// upper limit, each with decimals, in the unit of Config.ini's [Alarms]; an
// empty box is no limit on that side. It refuses a text that is no number,
// and a lower limit above the upper one, with the box named.
#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

class CBandDialog : public QDialog
{
    Q_OBJECT

public:
    CBandDialog(const QString& name, std::optional<double> lower, std::optional<double> upper, bool limitsCelsius,
                QWidget* parent = nullptr);

    QLineEdit* LowerBox() const { return m_lower; }
    QLineEdit* UpperBox() const { return m_upper; }
    // The limits as accepted, in the unit of [Alarms].
    std::optional<double> Lower() const { return m_lowerValue; }
    std::optional<double> Upper() const { return m_upperValue; }
    QString Problem() const;

    void accept() override;

private:
    QLineEdit* m_lower = nullptr;
    QLineEdit* m_upper = nullptr;
    QLabel* m_problem = nullptr;
    std::optional<double> m_lowerValue;
    std::optional<double> m_upperValue;
};
