#pragma once

#include "HidDevice.h"
#include "HidReaderThread.h"
#include "HidScanDiff.h"

#include <QByteArray>
#include <memory>

// One hidraw device found by a scan. It is opened when the program checks it out and closed
// when it is checked in or leaves the bus. hidapi allows no two threads on one handle (its
// read and write both replace the handle's error text without a lock), so the node is opened
// twice: the reader thread alone uses the reading handle, the main thread alone the writing
// one (writes, opening and closing). hidraw gives every open file its own copy of the input
// reports; the writing handle's are never read and the kernel drops them once its small
// queue is full.
class HidApiDevice : public HidDevice {
  public:
    static constexpr int ReportLength = 65; // report ID 0, then 64 bytes

    HidApiDevice(const HidScanEntry &entry, bool reportIds);
    ~HidApiDevice() override;

    HidAttributes Attributes() const override;
    int OutputReportByteLength() const override { return ReportLength; }
    // One hid_write of the whole report; false when the device is not open or the write
    // fell short.
    bool WriteFile(const uint8_t *data, int toWrite) override;
    QString path() const override { return m_entry.path; }
    // Read from sysfs when the device is found, while its node is still there.
    QString physicalPort() const override { return m_port; }

    const HidScanEntry &entry() const { return m_entry; }
    // Input reports start with their report ID byte.
    bool reportIds() const { return m_reportIds; }

    // Opens the node for writing and for reading; on failure openErrno holds the reason and
    // neither stays open.
    bool open(int &openErrno);
    bool isOpen() const { return m_writeHandle != nullptr; }
    // Starts the reader; the sinks run on the reader's thread.
    void startReading(HidReaderThread::ReportSink onReport, HidReaderThread::ErrorSink onError);
    // Stops the reader (joins it) and closes the node; harmless when not open.
    void close();

    // Identifies one check-out, so that reports still queued from an earlier one are dropped.
    quint64 checkoutToken() const { return m_checkoutToken; }
    void setCheckoutToken(quint64 token) { m_checkoutToken = token; }

    // The user is told once per plug-in that the node cannot be opened.
    bool openFailureReported() const { return m_openFailureReported; }
    void setOpenFailureReported() { m_openFailureReported = true; }

  private:
    HidScanEntry m_entry;
    QString m_port;
    bool m_reportIds;
    hid_device_ *m_writeHandle = nullptr;
    // Handed to the reader thread; closed only once that thread has been joined.
    hid_device_ *m_readHandle = nullptr;
    std::unique_ptr<HidReaderThread> m_reader;
    quint64 m_checkoutToken = 0;
    bool m_openFailureReported = false;
};
