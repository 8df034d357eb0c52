import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A view of a picked file, chosen by its extension. A new path loads afresh.
Item {
    id: preview

    required property string path
    readonly property string kind: PreviewKinds.kindOf(path)

    Image {
        objectName: "previewPicture"
        anchors.fill: parent
        visible: preview.kind === "picture"
        Accessible.role: Accessible.Graphic
        Accessible.name: "Preview of " + PreviewKinds.fileName(preview.path)
        source: visible && preview.path.length > 0 ? PreviewKinds.fileUrl(preview.path) : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        sourceSize.width: Math.max(1, width)
        sourceSize.height: Math.max(1, height)
    }

    // One viewer per path: a new path builds a new one, at its first page.
    Repeater {
        model: preview.kind === "pdf" && preview.path.length > 0 ? [preview.path] : []

        PdfPagesView {
            required property string modelData

            anchors.fill: parent
            path: modelData
        }
    }

    Label {
        objectName: "previewUnsupported"
        anchors.centerIn: parent
        visible: preview.kind !== "picture" && preview.kind !== "pdf"
        text: "File type not supported"
    }
}
