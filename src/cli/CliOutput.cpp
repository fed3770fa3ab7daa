#include "CliOutput.h"

#include "ProgressBar.h"
#include <QJsonDocument>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int TickMs = 100;

void write(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toLocal8Bit();
    // Flushed at once, because the bar ends without a newline and stdout and stderr would
    // otherwise appear out of order.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

CliOutput::CliOutput(bool quiet, bool json, bool terminal, bool progress)
    : m_quiet(quiet), m_json(json), m_terminal(terminal), m_progress(progress) {
    m_ticker.setInterval(TickMs);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { drawBar(); });
}

CliOutput::~CliOutput() {
    clearBar();
    endLiveLines();
}

bool CliOutput::barsCanBeDrawn(bool stdoutCarriesData) {
    return ::isatty(STDERR_FILENO) == 1 && (stdoutCarriesData || ::isatty(STDOUT_FILENO) == 1);
}

void CliOutput::line(const QString &text) {
    if (quiet())
        return;
    clearBar();
    clearLive();
    write(m_linesOnStderr ? stderr : stdout, text + QLatin1Char('\n'));
    drawLive();
}

void CliOutput::warning(const QString &text) {
    if (quiet())
        return;
    clearBar();
    clearLive();
    write(stderr, QStringLiteral("warning: ") + text + QLatin1Char('\n'));
    drawLive();
}

void CliOutput::error(const QString &text) {
    clearBar();
    clearLive();
    write(stderr, QStringLiteral("error: ") + text + QLatin1Char('\n'));
    drawLive();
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
    if (quiet() || !m_terminal || !m_progress)
        return;
    m_ticker.start();
    drawBar();
}

void CliOutput::progress(uint32_t done, uint32_t total) {
    m_done = done;
    m_total = total;
    if (quiet() || !m_terminal || !m_progress)
        return;
    drawBar();
}

void CliOutput::endPhase(const QString &outcome) {
    m_ticker.stop();
    if (quiet())
        return;
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    if (m_terminal && m_progress)
        drawBar();
    clearBar();
    QString text = QStringLiteral("%1: ").arg(m_phase, -8);
    if (m_total > 0)
        text += QStringLiteral("%1/%2 blocks, ").arg(m_done).arg(m_total);
    text += QStringLiteral("%1 s, %2").arg(seconds, 0, 'f', 1).arg(outcome);
    write(stderr, text + QLatin1Char('\n'));
}

void CliOutput::abortPhase() {
    m_ticker.stop();
    clearBar();
}

void CliOutput::drawBar() {
    const QString bar = progressBarText(QStringLiteral("%1").arg(m_phase, -8), m_done, m_total,
                                        double(m_clock.elapsed()) / 1000.0, terminalColumns(),
                                        int(m_clock.elapsed() / TickMs));
    write(stderr, QStringLiteral("\r%1\x1b[K").arg(bar));
    m_barShown = true;
}

void CliOutput::clearBar() {
    if (!m_barShown)
        return;
    write(stderr, QStringLiteral("\r\x1b[K"));
    m_barShown = false;
}

void CliOutput::setLiveLines(const QStringList &lines) {
    if (!showsLiveLines())
        return;
    m_live = lines;
    drawLive();
}

void CliOutput::endLiveLines() {
    m_live.clear();
    m_liveShown = 0;
}

void CliOutput::clearLive() {
    if (m_liveShown == 0)
        return;
    write(stderr, QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_liveShown));
    m_liveShown = 0;
}

void CliOutput::drawLive() {
    if (m_live.isEmpty())
        return;
    const int columns = terminalColumns();
    QString text;
    if (m_liveShown > 0)
        text += QStringLiteral("\x1b[%1A").arg(m_liveShown);
    for (const QString &line : m_live)
        text += QLatin1Char('\r') + line.left(columns - 1) + QStringLiteral("\x1b[K\n");
    if (m_liveShown > m_live.size())
        text += QStringLiteral("\x1b[J");
    write(stderr, text);
    m_liveShown = int(m_live.size());
}
