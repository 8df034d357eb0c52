import QtQuick
import QtQuick.Layouts
import Compactra

// The size rows: "Original Size" always, and once there is a result the compressed
// size and the saving in green, each group behind a divider.
DesktopMetricsCard {
    id: card

    required property string originalText
    required property string compressedText
    required property string amountText
    required property bool hasResult
    property color compressedColor: AppTheme.figureCompressed
    // The spreadsheet tools draw their rows in other fonts.
    property font labelFont: AppTypography.bodyMedium.font
    property real labelLineHeight: AppTypography.bodyMedium.lineHeight
    property bool labelScaled: false
    property font valueFont: AppTextStyles.sizeValue

    SizeRow {
        objectName: "originalSizeRow"
        label: "Original Size"
        value: card.originalText
        labelFont: card.labelFont
        labelLineHeight: card.labelLineHeight
        labelScaled: card.labelScaled
        valueFont: card.valueFont
    }
    MetricsDivider {
        visible: card.hasResult
    }
    SizeRow {
        objectName: "compressedSizeRow"
        visible: card.hasResult
        label: "Compressed Size"
        value: card.compressedText
        valueColor: card.compressedColor
        labelFont: card.labelFont
        labelLineHeight: card.labelLineHeight
        labelScaled: card.labelScaled
        valueFont: card.valueFont
    }
    MetricsDivider {
        visible: card.hasResult
    }
    SizeRow {
        objectName: "compressionAmountRow"
        visible: card.hasResult
        label: "Compression Amount"
        value: card.amountText
        valueColor: AppTheme.figureSaved
        labelFont: card.labelFont
        labelLineHeight: card.labelLineHeight
        labelScaled: card.labelScaled
        valueFont: card.valueFont
    }

    component MetricsDivider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: (AppTheme.dividerSpace - 1) / 2
        Layout.bottomMargin: (AppTheme.dividerSpace - 1) / 2
        implicitHeight: 1
        color: AppTheme.dividerColor
    }
}
