pragma Singleton
import QtQuick
import Compactra

// Named styles whose size follows the window's width, at their design sizes: a
// ScaledLabel draws them at the scaled size.
QtObject {
    readonly property color color: AppTheme.inkOnSurface

    readonly property font medium18: Qt.font({ family: AppTheme.fontFamily, weight: Font.DemiBold, pixelSize: 18 })
    readonly property font bold16: Qt.font({ family: AppTheme.fontFamily, weight: Font.Bold, pixelSize: 16 })

    // The value of a shared size row: bold at scaled 14.
    readonly property font sizeValue: Qt.font({ family: AppTheme.fontFamily, weight: Font.Bold, pixelSize: 14 })

    // Label and value of the spreadsheet tools' size rows: regular at scaled 10.
    readonly property font sheetSizeRow: Qt.font({ family: AppTheme.fontFamily, weight: Font.Normal, pixelSize: 10 })

    // The spreadsheet preview: header cells bold at scaled 7, data cells at scaled 8,
    // bold in the file's first row.
    readonly property font sheetHeader: Qt.font({ family: AppTheme.fontFamily, weight: Font.Bold, pixelSize: 7 })
    readonly property font sheetHeading: Qt.font({ family: AppTheme.fontFamily, weight: Font.Bold, pixelSize: 8 })
    readonly property font sheetCell: Qt.font({ family: AppTheme.fontFamily, weight: Font.Normal, pixelSize: 8 })
}
