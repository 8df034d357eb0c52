#include "tools/Tool.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTest>

#include <set>

// The file managers' "Compress with Compactra" actions are offered for exactly the
// types the tools take: each extension a tool's dialog offers, as the system's MIME
// database names it, and folders where a tool packs folders.
class DesktopTypesTest : public QObject {
    Q_OBJECT

private:
    static std::set<QString> listed(const QString& file, const QString& key)
    {
        QFile actions(file);
        if (!actions.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        std::set<QString> types;
        while (!actions.atEnd()) {
            const QString line = QString::fromUtf8(actions.readLine()).trimmed();
            if (line.startsWith(key + '='))
                for (const QString& type : line.mid(key.size() + 1).split(';', Qt::SkipEmptyParts))
                    types.insert(type);
        }
        return types;
    }

private Q_SLOTS:
    void actionsOfferTheToolsTypes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::newRow("KDE service menu") << QStringLiteral(COMPACTRA_PACKAGING_DIR "/compactra-compress.desktop") << "MimeType";
        QTest::newRow("Nemo action") << QStringLiteral(COMPACTRA_PACKAGING_DIR "/compactra-compress.nemo_action") << "Mimetypes";
    }

    void actionsOfferTheToolsTypes()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        const QMimeDatabase database;
        std::set<QString> expected;
        for (const compactra::tools::ToolDescriptor& tool : compactra::tools::toolDescriptors()) {
            if (tool.picksFolder)
                expected.insert(QStringLiteral("inode/directory"));
            for (const std::string_view extension : tool.extensions) {
                const QString name = QStringLiteral("file.") + QString::fromUtf8(extension.data(), qsizetype(extension.size()));
                const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
                // No type names ".text": a file manager goes by such a file's content.
                if (!type.isDefault())
                    expected.insert(type.name());
            }
        }
        QCOMPARE(listed(file, key), expected);
    }
};

QTEST_GUILESS_MAIN(DesktopTypesTest)
#include "DesktopTypesTest.moc"
