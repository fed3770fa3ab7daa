#include "IniFile.h"

// Debian's SimpleIni is built for ICU conversion.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <stdexcept>
#include <string>

Q_LOGGING_CATEGORY(lcIni, "lumarek.ini")

struct IniFile::Store {
    // Case-insensitive, single value per key, UTF-8 text.
    CSimpleIniA ini{true, false, false};
};

IniFile::IniFile(const QString &fileName) : m_fileName(fileName), m_store(new Store) {
    // key=value without blanks, as the platform's own INI functions write it.
    m_store->ini.SetSpaces(false);
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = file.errorString();
        qCWarning(lcIni) << "cannot read" << fileName << m_loadError;
        return;
    }
    const QByteArray data = file.readAll();
    if (m_store->ini.LoadData(data.constData(), size_t(data.size())) < 0) {
        m_loadError = QStringLiteral("the file could not be parsed");
        qCWarning(lcIni) << "cannot parse" << fileName;
    }
}

IniFile::~IniFile() = default;

QString IniFile::ReadString(const QString &Section, const QString &Ident,
                            const QString &Default) const {
    const QByteArray section = Section.toUtf8();
    const QByteArray key = Ident.toUtf8();
    const char *value = m_store->ini.GetValue(section.constData(), key.constData(), nullptr);
    if (!value)
        return Default;
    // Hand-edited files often quote a value; the INI functions of the platform the file
    // format comes from drop one pair of surrounding double quotes, and so do we.
    QString text = QString::fromUtf8(value);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

void IniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value) {
    if (!m_loadError.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Unable to write to %1: %2").arg(m_fileName, m_loadError).toStdString());
    const QByteArray section = Section.toUtf8();
    const QByteArray key = Ident.toUtf8();
    const QByteArray value = Value.toUtf8();
    if (m_store->ini.SetValue(section.constData(), key.constData(), value.constData()) < 0)
        throw std::runtime_error(
            QStringLiteral("Unable to write to %1").arg(m_fileName).toStdString());

    std::string text;
    if (m_store->ini.Save(text) < 0)
        throw std::runtime_error(
            QStringLiteral("Unable to write to %1").arg(m_fileName).toStdString());
    // Written aside and renamed, so a failed write leaves the old file whole.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 ||
        !file.commit())
        throw std::runtime_error(QStringLiteral("Unable to write to %1: %2")
                                     .arg(m_fileName, file.errorString())
                                     .toStdString());
}
