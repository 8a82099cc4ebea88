#include "platform/xdgtrigger.h"

#include <QHash>
#include <QStringList>

namespace {

// X11 keycode (evdev code + 8) to the keysym its unshifted level gives on a US layout.
const QHash<std::uint32_t, QString>& keysymNames() {
    static const QHash<std::uint32_t, QString> names = [] {
        QHash<std::uint32_t, QString> table{
            {9, "Escape"},       {20, "minus"},       {21, "equal"},        {22, "BackSpace"},
            {23, "Tab"},         {34, "bracketleft"}, {35, "bracketright"}, {36, "Return"},
            {47, "semicolon"},   {48, "apostrophe"},  {49, "grave"},        {51, "backslash"},
            {59, "comma"},       {60, "period"},      {61, "slash"},        {63, "KP_Multiply"},
            {65, "space"},       {79, "KP_7"},        {80, "KP_8"},         {81, "KP_9"},
            {82, "KP_Subtract"}, {83, "KP_4"},        {84, "KP_5"},         {85, "KP_6"},
            {86, "KP_Add"},      {87, "KP_1"},        {88, "KP_2"},         {89, "KP_3"},
            {90, "KP_0"},        {91, "KP_Decimal"},  {94, "less"},         {95, "F11"},
            {96, "F12"},         {104, "KP_Enter"},   {106, "KP_Divide"},   {107, "Print"},
            {110, "Home"},       {111, "Up"},         {112, "Prior"},       {113, "Left"},
            {114, "Right"},      {115, "End"},        {116, "Down"},        {117, "Next"},
            {118, "Insert"},     {119, "Delete"},     {127, "Pause"},       {135, "Menu"},
        };
        const auto row = [&table](std::uint32_t first, const char* keys) {
            for (const QChar key : QString::fromLatin1(keys)) {
                table.insert(first++, QString(key));
            }
        };
        row(10, "1234567890");
        row(24, "qwertyuiop");
        row(38, "asdfghjkl");
        row(52, "zxcvbnm");
        for (std::uint32_t i = 0; i < 10; ++i) {
            table.insert(67 + i, QStringLiteral("F%1").arg(i + 1));
        }
        for (std::uint32_t i = 0; i < 12; ++i) {
            table.insert(191 + i, QStringLiteral("F%1").arg(i + 13));
        }
        return table;
    }();
    return names;
}

} // namespace

QString XdgTrigger::fromBinding(const KeyBinding& binding) {
    const QString key = keysymNames().value(binding.keycode);
    if (key.isEmpty()) {
        return {};
    }
    QStringList parts;
    if (binding.modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (binding.modifiers & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (binding.modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (binding.modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    parts << key;
    return parts.join(QLatin1Char('+'));
}
