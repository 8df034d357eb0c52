#pragma once

#include "controllers/SharedFiguresToolController.h"

#include <QQmlEngine>

namespace compactra {

// The Word tool: one result, taken whatever its size.
class DocxController : public compactra::SharedFiguresToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")

public:
    explicit DocxController(const Services& services, QObject* parent = nullptr);

    Q_INVOKABLE void pickDocx() { pick(); }
    Q_INVOKABLE void compressDocx() { compress(); }
    Q_INVOKABLE void downloadDocx() { download(); }
};

} // namespace compactra
