pragma Singleton
import QtQuick

// The type scale, in Inter. Line heights are multiples of the size; letter spacing is in pixels.
QtObject {
    component Role: QtObject {
        required property int size
        required property int weight
        required property real lineHeight
        required property real letterSpacing
        required property color color
        readonly property font font: Qt.font({
            family: AppTheme.fontFamily,
            pixelSize: size,
            weight: weight,
            letterSpacing: letterSpacing
        })
    }

    readonly property Role displayLarge: Role { size: 57; weight: Font.Bold; lineHeight: 1.12; letterSpacing: -0.25; color: AppTheme.inkOnSurface }
    readonly property Role displayMedium: Role { size: 45; weight: Font.Bold; lineHeight: 1.16; letterSpacing: 0; color: AppTheme.inkOnSurface }
    readonly property Role displaySmall: Role { size: 36; weight: Font.Bold; lineHeight: 1.22; letterSpacing: 0; color: AppTheme.inkOnSurface }
    readonly property Role headlineLarge: Role { size: 32; weight: Font.Bold; lineHeight: 1.25; letterSpacing: 0; color: AppTheme.inkOnSurface }
    readonly property Role headlineMedium: Role { size: 28; weight: Font.Bold; lineHeight: 1.29; letterSpacing: 0; color: AppTheme.inkOnSurface }
    readonly property Role headlineSmall: Role { size: 24; weight: Font.DemiBold; lineHeight: 1.33; letterSpacing: 0; color: AppTheme.inkOnSurface }
    readonly property Role titleLarge: Role { size: 22; weight: Font.DemiBold; lineHeight: 1.27; letterSpacing: 0; color: AppTheme.inkOnSurface }
    readonly property Role titleMedium: Role { size: 16; weight: Font.DemiBold; lineHeight: 1.5; letterSpacing: 0.15; color: AppTheme.inkOnSurface }
    readonly property Role titleSmall: Role { size: 14; weight: Font.DemiBold; lineHeight: 1.43; letterSpacing: 0.1; color: AppTheme.inkOnSurface }
    readonly property Role bodyLarge: Role { size: 16; weight: Font.Normal; lineHeight: 1.5; letterSpacing: 0.5; color: AppTheme.inkOnSurface }
    readonly property Role bodyMedium: Role { size: 14; weight: Font.Normal; lineHeight: 1.43; letterSpacing: 0.25; color: AppTheme.inkOnSurfaceVariant }
    readonly property Role bodySmall: Role { size: 12; weight: Font.Normal; lineHeight: 1.33; letterSpacing: 0.4; color: AppTheme.inkOnSurfaceVariant }
    readonly property Role labelLarge: Role { size: 14; weight: Font.DemiBold; lineHeight: 1.43; letterSpacing: 0.1; color: AppTheme.inkOnSurface }
    readonly property Role labelMedium: Role { size: 12; weight: Font.Medium; lineHeight: 1.33; letterSpacing: 0.5; color: AppTheme.inkOnSurfaceVariant }
    readonly property Role labelSmall: Role { size: 11; weight: Font.Medium; lineHeight: 1.45; letterSpacing: 0.5; color: AppTheme.hintText }
}
