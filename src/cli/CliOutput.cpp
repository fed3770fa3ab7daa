#include "CliOutput.h"

#include <QJsonDocument>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int BarWidth = 30;
constexpr int TickMs = 100;

void write(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

CliOutput::CliOutput(bool quiet, bool json, bool terminal)
    : m_quiet(quiet), m_json(json), m_terminal(terminal) {
    m_ticker.setInterval(TickMs);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { drawBar(); });
}

CliOutput::~CliOutput() { clearBar(); }

bool CliOutput::stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void CliOutput::line(const QString &text) {
    if (quiet())
        return;
    clearBar();
    write(stdout, text + QLatin1Char('\n'));
}

void CliOutput::warning(const QString &text) {
    if (quiet())
        return;
    clearBar();
    write(stderr, QStringLiteral("warning: ") + text + QLatin1Char('\n'));
}

void CliOutput::error(const QString &text) {
    clearBar();
    write(stderr, QStringLiteral("error: ") + text + QLatin1Char('\n'));
}

void CliOutput::event(const QString &name, QJsonObject fields) {
    if (!m_worker)
        return;
    fields.insert(QStringLiteral("event"), name);
    write(stdout, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)) +
                      QLatin1Char('\n'));
}

void CliOutput::startPhase(const QString &name) {
    m_phase = name;
    m_done = 0;
    m_total = 0;
    m_clock.start();
    if (quiet() || !m_terminal)
        return;
    m_ticker.start();
    drawBar();
}

void CliOutput::progress(uint32_t done, uint32_t total) {
    m_done = done;
    m_total = total;
    if (quiet() || !m_terminal)
        return;
    drawBar();
}

void CliOutput::endPhase(const QString &outcome) {
    m_ticker.stop();
    if (quiet())
        return;
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    if (m_terminal)
        drawBar();
    clearBar();
    QString text = QStringLiteral("%1: ").arg(m_phase, -8);
    if (m_total > 0)
        text += QStringLiteral("%1/%2 blocks, ").arg(m_done).arg(m_total);
    text += QStringLiteral("%1 s, %2").arg(seconds, 0, 'f', 1).arg(outcome);
    write(stderr, text + QLatin1Char('\n'));
}

void CliOutput::drawBar() {
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    QString bar;
    if (m_total > 0) {
        const int filled = int(uint64_t(m_done) * BarWidth / m_total);
        bar = QStringLiteral("[%1%2] %3/%4 blocks")
                  .arg(QString(filled, QLatin1Char('#')),
                       QString(BarWidth - filled, QLatin1Char('.')))
                  .arg(m_done)
                  .arg(m_total);
    } else {
        // No blocks to count: a marker that moves while the device works.
        const int at = int(m_clock.elapsed() / TickMs) % BarWidth;
        QString track(BarWidth, QLatin1Char('.'));
        track[at] = QLatin1Char('#');
        bar = QStringLiteral("[%1]").arg(track);
    }
    write(stderr,
          QStringLiteral("\r%1 %2 %3 s\x1b[K").arg(m_phase, -8).arg(bar).arg(seconds, 0, 'f', 1));
    m_barShown = true;
}

void CliOutput::clearBar() {
    if (!m_barShown)
        return;
    write(stderr, QStringLiteral("\r\x1b[K"));
    m_barShown = false;
}
