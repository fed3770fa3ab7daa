#include "VirtualPlan.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

std::optional<VirtualPlan> VirtualPlan::parse(const QString &text, QString &error) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    VirtualPlan plan;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int number = 1; number <= lines.size(); ++number) {
        QString line = lines[number - 1];
        line.truncate(line.indexOf(QLatin1Char('#')) < 0 ? line.size()
                                                         : line.indexOf(QLatin1Char('#')));
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        VirtualPlanStep step;
        bool ok = false;
        step.atMs = words[0].toInt(&ok);
        const QString kind = words.value(1);
        if (ok && step.atMs >= 0 && kind == QLatin1String("plug") && words.size() == 4) {
            step.kind = VirtualPlanStep::Kind::Plug;
            step.port = words[2];
            step.serial = words[3];
        } else if (ok && step.atMs >= 0 && kind == QLatin1String("pull") && words.size() == 3) {
            step.kind = VirtualPlanStep::Kind::Pull;
            step.port = words[2];
        } else {
            error = QStringLiteral("line %1: expected 'MS plug PORT SERIAL' or 'MS pull PORT'")
                        .arg(number);
            return std::nullopt;
        }
        plan.steps << step;
    }
    std::stable_sort(
        plan.steps.begin(), plan.steps.end(),
        [](const VirtualPlanStep &a, const VirtualPlanStep &b) { return a.atMs < b.atMs; });
    return plan;
}

std::optional<VirtualPlan> VirtualPlan::load(const QString &fileName, QString &error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    std::optional<VirtualPlan> plan = parse(QString::fromUtf8(file.readAll()), error);
    if (!plan)
        error = QStringLiteral("%1: %2").arg(fileName, error);
    return plan;
}
