#pragma once

#include <QtGlobal>

// Message-box styles and answers, in the platform's numbering: a style is a button group (low
// four bits) plus an icon and a default-button flag.
namespace tarnwell {

namespace MessageStyle {
inline constexpr qint32 OkOnly = 0;
inline constexpr qint32 YesNoCancel = 3;
inline constexpr qint32 YesNo = 4;
inline constexpr qint32 Critical = 16;
inline constexpr qint32 Question = 32;
inline constexpr qint32 Exclamation = 48;
inline constexpr qint32 Information = 64;
inline constexpr qint32 YesNoExclamation = YesNo | Exclamation; // 52
inline constexpr qint32 DefaultButton2 = 256;
inline constexpr qint32 DefaultButton3 = 512;

inline constexpr qint32 ButtonGroupMask = 0x0F;
inline constexpr qint32 IconMask = 0xF0;
inline constexpr qint32 DefaultButtonMask = 0xF00;

inline constexpr qint32 buttonGroup(qint32 style)
{
    return style & ButtonGroupMask;
}
// True for the groups whose answer is returned (Yes/No and Yes/No/Cancel).
inline constexpr bool asksQuestion(qint32 style)
{
    return buttonGroup(style) == YesNo || buttonGroup(style) == YesNoCancel;
}
} // namespace MessageStyle

namespace MessageResult {
inline constexpr int None = 0; // no answer: an OK box, or no box could be shown
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MessageResult

} // namespace tarnwell
