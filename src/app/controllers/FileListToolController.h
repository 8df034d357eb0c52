#pragma once

#include "controllers/SharedFiguresToolController.h"
#include "controllers/FileListModel.h"

#include <QQmlEngine>

namespace compactra {

// The ZIP and Folder tools: a picked archive or folder shown as a list of files
// rather than a preview. The list is filled and measured on the worker.
class FileListToolController : public compactra::SharedFiguresToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The ZIP and Folder controllers share it")
    Q_PROPERTY(compactra::FileListModel* files READ files CONSTANT)

public:
    FileListModel* files() { return &m_files; }

protected:
    using SharedFiguresToolController::SharedFiguresToolController;

    // Measures the listed files again on the worker, busy meanwhile.
    void remeasureFiles();
    // The banner of a listing or measuring job that failed for another reason than a
    // newer pick or leaving the screen.
    void showListFailure(const JobFailure& failure);
    // Its prefix: the tool's own for a list that could not be made whole.
    virtual std::string_view listFailed() const = 0;

private:
    FileListModel m_files;
};

} // namespace compactra
