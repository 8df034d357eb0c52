pragma Singleton
import QtQuick
import Compactra

// Named styles whose size follows the window's width.
QtObject {
    readonly property color color: AppTheme.inkOnSurface
    readonly property font medium18: Qt.font({
        family: AppTheme.fontFamily,
        pixelSize: Math.round(18 * DesignScaler.factor),
        weight: Font.DemiBold
    })
    readonly property font bold16: Qt.font({
        family: AppTheme.fontFamily,
        pixelSize: Math.round(16 * DesignScaler.factor),
        weight: Font.Bold
    })
}
