#pragma once

#include "controllers/FileListToolController.h"
#include "tools/ZipTool.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The ZIP tool. Picking extracts the archive on the worker and lists its files;
// compressing shrinks their pictures and packs them flat.
class ZipController : public compactra::FileListToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")
    Q_PROPERTY(QString selectedZipPath READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString zipPath READ zipPath NOTIFY resultChanged)

public:
    explicit ZipController(const Services& services, QObject* parent = nullptr);

    QString selectedZipPath() const { return pickedPath(); }
    // What a download copies: the new archive once one is offered, else the picked one.
    QString zipPath() const { return hasResult() ? resultPath() : pickedPath(); }

    Q_INVOKABLE void pickZip() { pick(); }
    Q_INVOKABLE void compressZip();
    Q_INVOKABLE void downloadZip() { download(); }

protected:
    void picked() override;
    void compressed() override { remeasureFiles(); }
    std::string_view listFailed() const override { return ziptool::kIncompleteExtraction; }

private:
    ziptool::Extraction m_extraction;
};

} // namespace compactra
