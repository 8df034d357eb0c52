import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Pdf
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
        source: visible && preview.path.length > 0 ? PreviewKinds.fileUrl(preview.path) : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        sourceSize.width: Math.max(1, width)
        sourceSize.height: Math.max(1, height)
    }

    // One viewer per path: a new path builds a new one, at its first page, one pixel
    // per point.
    Repeater {
        model: preview.kind === "pdf" && preview.path.length > 0 ? [preview.path] : []

        FocusScope {
            id: pdfPane

            required property string modelData

            objectName: "previewPdf"
            clip: true
            width: preview.width
            height: preview.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Document
            Accessible.name: "Pages of " + PreviewKinds.fileName(modelData)

            // Pages move by the keyboard as by the wheel.
            Keys.onPressed: event => {
                const last = pdfDocument.pageCount - 1
                if (event.key === Qt.Key_PageDown || event.key === Qt.Key_Down)
                    pageView.goToPage(Math.min(last, pageView.currentPage + 1))
                else if (event.key === Qt.Key_PageUp || event.key === Qt.Key_Up)
                    pageView.goToPage(Math.max(0, pageView.currentPage - 1))
                else if (event.key === Qt.Key_Home)
                    pageView.goToPage(0)
                else if (event.key === Qt.Key_End)
                    pageView.goToPage(last)
                else
                    return
                event.accepted = true
            }

            PdfDocument {
                id: pdfDocument

                source: PreviewKinds.fileUrl(pdfPane.modelData)
            }

            PdfMultiPageView {
                id: pageView

                objectName: "previewPdfPages"
                anchors.fill: parent
                document: pdfDocument
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: pdfPane.activeFocus ? 2 : 0
                border.color: AppTheme.inverseSurface
                radius: 4
            }
        }
    }

    Label {
        objectName: "previewUnsupported"
        anchors.centerIn: parent
        visible: preview.kind !== "picture" && preview.kind !== "pdf"
        text: "File type not supported"
    }
}
