#pragma once

#include <QString>
#include <cstdint>

// One USB HID gadget in configfs on one USB device controller (UDC) of dummy_hcd: a single
// HID function with 64-byte input and output reports and no report ID, the shape of the
// board and its bootloader. The gadget is made once; each device that comes onto its port is
// bound to the controller with its own IDs and strings, and unbound when it leaves, so the
// host enumerates it again on the same port. The kernel allows only a few HID functions at
// once, and none can be changed while bound, hence one gadget per port, reconfigured.
class UsbGadget {
  public:
    struct Identity {
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        QString product;
        QString serial;
    };

    // Throws std::runtime_error when configfs refuses.
    UsbGadget(const QString &name, const QString &udc);
    // Unbinds and removes the gadget from configfs.
    ~UsbGadget();
    UsbGadget(const UsbGadget &) = delete;
    UsbGadget &operator=(const UsbGadget &) = delete;

    // The device comes onto the bus; false (with a warning) when it cannot.
    bool bind(const Identity &identity);
    // The device leaves the bus; the gadget's node closes first.
    void unbind();
    bool isBound() const { return m_fd >= 0; }

    // The gadget side of the HID function (/dev/hidgN), non-blocking; -1 while unbound.
    int fd() const { return m_fd; }
    const QString &udc() const { return m_udc; }

  private:
    QString path(const QString &relative) const;
    QByteArray nodeName() const;
    bool write(const QString &relative, const QByteArray &value) const;
    void remove();

    QString m_root;
    QString m_udc;
    int m_fd = -1;
};
