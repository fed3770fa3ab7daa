/*
 * Describes three custom-painted widgets to Qt's accessibility layer. Qt calls the factory with a
 * class name and an object, and gets back an adapter that holds no state of its own but asks the
 * widget each time. Actions and values from an assistive tool go back through the widget's own
 * methods, so they have the same effects as user input. The factory has to be installed before Qt
 * first asks about such a widget, which is why widget constructors call the install function.
 */
#include "OwnWidgetsAccessible.h"

#include "ColorTrackBar.h"
#include "LedIndicator.h"
#include "OnOffSwitch.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// The switch reads as a check box: checked while the charger is on. Screen readers offer
// its toggle action, as they do for a check box.
class OnOffSwitchAccessible : public QAccessibleWidget {
  public:
    explicit OnOffSwitchAccessible(OnOffSwitch *onOff)
        : QAccessibleWidget(onOff, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = onOff()->isOn();
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return onOff()->isOn() ? QStringLiteral("on") : QStringLiteral("off");
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        // Toggle goes in front of the base class's actions, which stay available.
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        // Press does the same as toggle. Both go through setOn, so switchedOn or switchedOff is
        // emitted and the charger follows, just as after a click.
        if (actionName == toggleAction() || actionName == pressAction())
            onOff()->setOn(!onOff()->isOn());
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override {
        if (actionName == toggleAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

  private:
    // The cast is unchecked; it holds because the factory creates this adapter only for objects
    // whose class name matched.
    OnOffSwitch *onOff() const { return static_cast<OnOffSwitch *>(widget()); }
};

// The slider reads as a slider with a value; a value set by an assistive tool moves it as a
// key would.
class ColorTrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit ColorTrackBarAccessible(ColorTrackBar *bar)
        : QAccessibleWidget(bar, QAccessible::Slider) {}

    // Qt finds the value methods only through this call. The cast matters: the value interface is
    // the second base class, so its address differs from that of the object, and a plain this
    // returned as void pointer would be misread.
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(bar()->position()) + bar()->valueSuffix();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return bar()->position(); }
    // A value that can't be converted to a number arrives as 0, since toInt returns 0 on failure.
    void setCurrentValue(const QVariant &value) override { bar()->moveByUser(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    ColorTrackBar *bar() const { return static_cast<ColorTrackBar *>(widget()); }
};

// A status lamp reads as an indicator whose value says whether it is lit.
class LedIndicatorAccessible : public QAccessibleWidget {
  public:
    explicit LedIndicatorAccessible(LedIndicator *led)
        : QAccessibleWidget(led, QAccessible::Indicator) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return static_cast<LedIndicator *>(widget())->isLit() ? QStringLiteral("lit")
                                                                  : QStringLiteral("dark");
        return QAccessibleWidget::text(t);
    }
};

// Qt tries the object's class name and then those of its base classes, so a subclass of one of
// these widgets gets the same adapter. Null means "not mine" and lets Qt go on to other factories.
// Qt takes ownership of the returned interface.
QAccessibleInterface *ownWidgetsFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("OnOffSwitch"))
        return new OnOffSwitchAccessible(static_cast<OnOffSwitch *>(object));
    if (className == QLatin1String("ColorTrackBar"))
        return new ColorTrackBarAccessible(static_cast<ColorTrackBar *>(object));
    if (className == QLatin1String("LedIndicator"))
        return new LedIndicatorAccessible(static_cast<LedIndicator *>(object));
    return nullptr;
}

} // namespace

void installOwnWidgetsAccessibility() {
    // The initializer of a static local runs on the first call only, so each later widget
    // constructor passes through without installing again.
    static const bool installed = [] {
        QAccessible::installFactory(ownWidgetsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
