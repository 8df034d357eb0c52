/*
 * Declares the Text tool's controller for QML, with a previewText property refilled on each pick
 * and pick, compress and download calls that forward to the shared controller's steps. Instances
 * come from the tool's route, not from QML.
 */
#pragma once

#include "controllers/SharedFiguresToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The Text tool: whitespace compaction, with a preview of the picked text.
class TxtController : public compactra::SharedFiguresToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)

public:
    explicit TxtController(const Services& services, QObject* parent = nullptr);

    QString previewText() const { return m_previewText; }

    Q_INVOKABLE void pickTxt() { pick(); }
    Q_INVOKABLE void compressTxt() { compress(); }
    Q_INVOKABLE void downloadTxt() { download(); }

Q_SIGNALS:
    void previewTextChanged();

protected:
    void picked() override;

private:
    void setPreviewText(const QString& text);

    QString m_previewText;
};

} // namespace compactra
