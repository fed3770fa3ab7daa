#pragma once

#include <QString>
#include <memory>

// The program's INI file: text values by section and key, keys matched without regard to
// case. Writing keeps every other section, key, comment and the key order of the file.
class IniFile {
  public:
    // Reads the file if it exists; a missing file reads as empty.
    explicit IniFile(const QString &fileName);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString fileName() const { return m_fileName; }

    // The value without one pair of surrounding double quotes, or Default when the section or
    // key is missing.
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    // Sets the value and saves the file at once (creating it when missing). Throws
    // std::runtime_error when the file cannot be written, or when it exists but could not be
    // read, so that its content is never replaced by a partial copy.
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);

  private:
    struct Store;
    QString m_fileName;
    std::unique_ptr<Store> m_store;
    QString m_loadError;
};
