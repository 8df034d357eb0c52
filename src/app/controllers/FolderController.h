#pragma once

#include "controllers/FileListToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The Folder tool. Picking lists the folder's own level and totals everything below
// it on the worker; compressing packs the tree into one archive.
class FolderController : public compactra::FileListToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")
    Q_PROPERTY(QString folderPath READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY pickedChanged)
    Q_PROPERTY(QString compressedZipPath READ resultPath NOTIFY resultChanged)

public:
    explicit FolderController(const Services& services, QObject* parent = nullptr);

    QString folderPath() const { return pickedPath(); }
    QString folderName() const;
    QString compressedZipPath() const { return resultPath(); }

    Q_INVOKABLE void pickFolder() { pick(); }
    Q_INVOKABLE void compressFolder() { compress(); }
    Q_INVOKABLE void downloadCompressedFolder() { download(); }

protected:
    void picked() override;
    std::string_view listFailed() const override;
};

} // namespace compactra
