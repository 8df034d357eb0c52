import QtQuick
import Compactra

SpreadsheetScreen {
    required property CsvCompressController controller

    title: "CSV Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No CSV file selected"
    placeholder: "Pick a CSV file to optimize empty cells and columns."
    sheet: controller

    onAction: controller.pickCsvFile()

    dropTarget: controller
    onCompress: controller.compressCsvFile()
    onSave: controller.saveCompressedCsv()
}
