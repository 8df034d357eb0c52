#pragma once

#include "controllers/DocumentToolController.h"
#include "controllers/FileListModel.h"

#include <QQmlEngine>

namespace compactra {

// The ZIP and Folder tools: a picked archive or folder shown as a list of files
// rather than a preview. The list is filled and measured on the worker.
class FileListToolController : public compactra::DocumentToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The ZIP and Folder controllers share it")
    Q_PROPERTY(compactra::FileListModel* files READ files CONSTANT)

public:
    FileListModel* files() { return &m_files; }

protected:
    using DocumentToolController::DocumentToolController;

    // Measures the listed files again on the worker, busy meanwhile.
    void remeasureFiles();

private:
    FileListModel m_files;
};

} // namespace compactra
