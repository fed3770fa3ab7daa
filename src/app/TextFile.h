#pragma once

#include <QFile>
#include <QString>

// One of the program's 8-bit text files: Latin-1 text, lines ending in CR LF, created anew
// (emptied) when opened.
class TextFile {
  public:
    TextFile() = default;
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    // Throws std::runtime_error with the system's reason when the file cannot be created.
    void Rewrite(const QString &fileName);
    bool isOpen() const { return m_file.isOpen(); }
    void WriteLn(const QString &line = QString());
    // Errors in closing are of no use to anyone at the end of a run and are dropped.
    void Close();

    QIODevice &device() { return m_file; }
    QString fileName() const { return m_fileName; }

  private:
    QFile m_file;
    QString m_fileName;
};

// "Program Start on <short date> <long time>" in the user's formats.
QString programStartLine();
