import QtQuick
import Compactra

OfficeCompressScreen {
    required property PptxController controller

    tool: controller
    title: "PowerPoint Compression"
    placeholder: "Select a PPTX file to compress."
    compressLabel: "Compress Presentation"
    downloadLabel: "Download Presentation"

    onAction: controller.pickPptx()

    dropTarget: controller
    onCompress: controller.compressPptx()
    onDownload: controller.downloadPptx()
}
