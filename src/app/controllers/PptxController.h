#pragma once

#include "controllers/SharedFiguresToolController.h"

#include <QQmlEngine>

namespace compactra {

// The PowerPoint tool: the shortest of three candidates, or the picked file itself.
class PptxController : public compactra::SharedFiguresToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")

public:
    explicit PptxController(const Services& services, QObject* parent = nullptr);

    Q_INVOKABLE void pickPptx() { pick(); }
    Q_INVOKABLE void compressPptx() { compress(); }
    Q_INVOKABLE void downloadPptx() { download(); }
};

} // namespace compactra
