#pragma once

#include "controllers/DocumentToolController.h"

#include <QQmlEngine>

namespace compactra {

// The Word tool: one result, taken whatever its size.
class DocxController : public compactra::DocumentToolController {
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
