#include "VisualStyle.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcStyle, "lumarek.style")

// The resources live in a static library; this keeps the linker from dropping them.
static void initResources() { Q_INIT_RESOURCE(lumarek); }

namespace {

const QString kStyleSheet = QStringLiteral(":/CyanDusk.qss");

// Widgets that paint themselves (the slider, the switch, message-box icons) read the palette,
// not the sheet, so the palette carries the same colours.
QPalette cyanDuskPalette() {
    const QColor window(0x1e, 0x2a, 0x3a);
    const QColor base(0x14, 0x1e, 0x2b);
    const QColor text(0xe4, 0xf1, 0xf4);
    const QColor button(0x27, 0x3a, 0x50);
    const QColor accent(0x22, 0xb8, 0xc0);
    const QColor disabledText(0x7c, 0x8b, 0x99);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window.lighter(115));
    palette.setColor(QPalette::ToolTipBase, QColor(0x10, 0x3b, 0x44));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x5e));
    palette.setColor(QPalette::Light, button.lighter(150));
    palette.setColor(QPalette::Midlight, button.lighter(125));
    palette.setColor(QPalette::Mid, button.darker(130));
    palette.setColor(QPalette::Dark, button.darker(170));
    palette.setColor(QPalette::Shadow, QColor(0x08, 0x0d, 0x14));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, QColor(0x08, 0x16, 0x1c));
    palette.setColor(QPalette::Link, QColor(0x5f, 0xe0, 0xe6));
    palette.setColor(QPalette::LinkVisited, QColor(0x9a, 0xc8, 0xf0));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Button, window);
    return palette;
}

// Under an application style sheet Qt stops handing a window's font down to widgets that are
// added after the window set it, so every window built "font first, then controls" would
// lose its font. Re-resolving each widget's font from its parent as it is polished gives
// back the usual inheritance; fonts set on a widget itself, or by the sheet, stay as set.
class FontInheritance : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!widget->isWindow() && widget->parentWidget() &&
                !widget->testAttribute(Qt::WA_SetFont))
                widget->setFont(QFont());
        }
        return false;
    }
};

// Installed once with the look; removeVisualStyle takes it out again.
FontInheritance *fontInheritance = nullptr;

} // namespace

bool applyVisualStyle(QApplication &app, QString *error) {
    initResources();
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    QFile sheet(kStyleSheet);
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString message = QStringLiteral("The visual style \"Cyan Dusk\" could not be "
                                               "loaded (%1: %2).")
                                    .arg(kStyleSheet, sheet.errorString());
        qCWarning(lcStyle).noquote() << message;
        if (error)
            *error = message;
        return false;
    }
    const QString text = QString::fromUtf8(sheet.readAll());
    if (text.trimmed().isEmpty()) {
        const QString message =
            QStringLiteral("The visual style \"Cyan Dusk\" could not be loaded (%1 is empty).")
                .arg(kStyleSheet);
        qCWarning(lcStyle).noquote() << message;
        if (error)
            *error = message;
        return false;
    }
    QApplication::setPalette(cyanDuskPalette());
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    if (!fontInheritance) {
        fontInheritance = new FontInheritance(&app);
        app.installEventFilter(fontInheritance);
    }
    app.setStyleSheet(text);
    qCDebug(lcStyle) << "Cyan Dusk applied";
    return true;
}

void removeVisualStyle(QApplication &app) {
    app.setStyleSheet({});
    delete fontInheritance;
    fontInheritance = nullptr;
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, false);
    QApplication::setPalette(QApplication::style()->standardPalette());
}
