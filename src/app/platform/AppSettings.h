#pragma once

#include <QString>

// Values the program is built with; it reads no configuration at run time.
namespace compactra::settings {

// Where a text face that is neither shipped nor cached is fetched from.
inline const QString fontServer = QStringLiteral("https://rsms.me/inter/font-files/");

} // namespace compactra::settings
