#pragma once

#include <QString>

// Values the program is built with; it reads no configuration at run time.
namespace compactra::settings {

// Where a text face that is neither shipped nor cached is fetched from.
inline const QString fontServer = QStringLiteral("https://rsms.me/inter/font-files/");

// The maker's addresses, shown on the about and support screens.
inline const QString supportEmail = QStringLiteral("support@varnholt.com");
inline const QString makerWebsite = QStringLiteral("https://www.varnholt.com");

// The policy pages ship inside the program, so that they open on a machine that is
// offline like the rest of the program; a build that wants pages on the maker's site
// points these two at them.
inline const QString privacyPolicyUrl = QStringLiteral("qrc:/pages/privacy-policy.html");
inline const QString termsUrl = QStringLiteral("qrc:/pages/terms.html");

} // namespace compactra::settings
