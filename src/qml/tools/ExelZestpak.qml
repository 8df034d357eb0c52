import QtQuick
import Compactra

SpreadsheetScreen {
    required property ExcelCompressController controller

    title: "Excel Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No Excel file selected"
    placeholder: "Pick an Excel file to optimize."
    sheet: controller

    onAction: controller.pickFile()

    dropTarget: controller
    onCompress: controller.compressExcelFile()
    onSave: controller.downloadCompressedFile()
}
