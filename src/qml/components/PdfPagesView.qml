import QtQuick
import QtQuick.Pdf
import Compactra

// A PDF's pages in a scrolling column, one pixel per point, moved by the wheel or by
// the keyboard once it has the focus.
FocusScope {
    id: pane

    required property string path

    objectName: "previewPdf"
    clip: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Document
    Accessible.name: "Pages of " + PreviewKinds.fileName(path)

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

        source: PreviewKinds.fileUrl(pane.path)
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
        border.width: pane.activeFocus ? 2 : 0
        border.color: AppTheme.inverseSurface
        radius: 4
    }
}
