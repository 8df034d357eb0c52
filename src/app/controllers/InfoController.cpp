/*
 * Provides the information screens with fixed maker and policy values from the settings, a mail
 * link to support and the current year. The two open methods pass a link to the launcher it was
 * built with, and the year is read from the clock it was built with. The parameterless constructor
 * takes both from the process-wide Services.
 */
#include "controllers/InfoController.h"

#include "platform/AppSettings.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"

#include <QDateTime>

namespace compactra {

// Dereferences the process services' launcher and clock, so both must be set before the first
// construction.
InfoController::InfoController(QObject* parent)
    : InfoController(*Services::instance().linkLauncher, *Services::instance().clock, parent)
{
}

InfoController::InfoController(LinkLauncher& launcher, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_launcher(launcher)
    , m_clock(clock)
{
}

QString InfoController::supportEmail()
{
    return settings::supportEmail;
}

QString InfoController::makerWebsite()
{
    return settings::makerWebsite;
}

QUrl InfoController::privacyPolicyUrl()
{
    return QUrl(settings::privacyPolicyUrl);
}

QUrl InfoController::termsUrl()
{
    return QUrl(settings::termsUrl);
}

QUrl InfoController::supportMailLink()
{
    // A mail link's header values are percent-encoded (RFC 6068): a space is "%20",
    // never "+", which mail programs would show as a plus sign.
    const QByteArray subject = QUrl::toPercentEncoding(QStringLiteral("Support: Compactra"));
    // StrictMode makes QUrl reject malformed input rather than correct it, so the subject stays
    // exactly as encoded.
    return QUrl(QStringLiteral("mailto:") + settings::supportEmail + QStringLiteral("?subject=") + QString::fromLatin1(subject),
                QUrl::StrictMode);
}

int InfoController::currentYear() const
{
    // The clock's milliseconds since the epoch are turned into local time before the year is
    // taken, so the year changes at local midnight.
    return QDateTime::fromMSecsSinceEpoch(m_clock.nowMilliseconds()).toLocalTime().date().year();
}

void InfoController::openSupportMail()
{
    m_launcher.open(supportMailLink(), LinkTarget::SystemDefault);
}

void InfoController::openMakerWebsite()
{
    // The website asks for an external application, while the mail link uses the system default
    // target.
    m_launcher.open(QUrl(settings::makerWebsite), LinkTarget::ExternalApplication);
}

} // namespace compactra
