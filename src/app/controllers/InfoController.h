#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace compactra {

class Clock;
class LinkLauncher;

// What the information screens show of the outside world: the maker's addresses,
// the links that open them through the system, the policy pages' addresses and the
// year of the about screen's footer line.
class InfoController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString makerWebsite READ makerWebsite CONSTANT)
    Q_PROPERTY(QString makerName READ makerName CONSTANT)
    Q_PROPERTY(QUrl privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QUrl termsUrl READ termsUrl CONSTANT)

public:
    explicit InfoController(QObject* parent = nullptr);
    // For tests: explicit services instead of the process's own.
    InfoController(LinkLauncher& launcher, const Clock& clock, QObject* parent = nullptr);

    static QString supportEmail();
    static QString makerWebsite();
    static QString makerName() { return QStringLiteral("Varnholt"); }
    static QUrl privacyPolicyUrl();
    static QUrl termsUrl();
    // "mailto:" with the support address and the subject, percent-encoded.
    static QUrl supportMailLink();

    // The year on the local clock now; the screen asks each time it draws the line.
    Q_INVOKABLE int currentYear() const;
    // The result is ignored: without a mail program or browser nothing happens.
    Q_INVOKABLE void openSupportMail();
    Q_INVOKABLE void openMakerWebsite();

private:
    LinkLauncher& m_launcher;
    const Clock& m_clock;
};

} // namespace compactra
