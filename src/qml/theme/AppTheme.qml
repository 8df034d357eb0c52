pragma Singleton
import QtQuick

// The program's one, light appearance: colour scheme and component settings.
QtObject {
    readonly property string fontFamily: "Inter"
    readonly property string iconFontFamily: "Material Icons"
    // The information screens name Poppins; where it is not installed the system's
    // fallback face is drawn.
    readonly property string infoFontFamily: "Poppins"

    // Colour scheme
    readonly property color primary: "#FF2563EB"
    readonly property color inkOnPrimary: "#FFFFFFFF"
    readonly property color secondary: "#FF10B981"
    readonly property color inkOnSecondary: "#FFFFFFFF"
    readonly property color error: "#FFEF4444"
    readonly property color inkOnError: "#FFFFFFFF"
    readonly property color surface: "#FFFFFFFF"
    readonly property color inkOnSurface: "#FF1E293B"
    readonly property color primaryContainer: "#FFDEEFFF"
    readonly property color inkOnPrimaryContainer: "#FF1E40AF"
    readonly property color secondaryContainer: "#FFD1FAE5"
    readonly property color inkOnSecondaryContainer: "#FF047857"
    readonly property color errorContainer: "#FFFEE2E2"
    readonly property color inkOnErrorContainer: "#FF7F1D1D"
    readonly property color surfaceContainerHighest: "#FFF1F5F9"
    readonly property color inkOnSurfaceVariant: "#FF64748B"
    readonly property color outline: "#FFE2E8F0"
    readonly property color outlineVariant: "#FFCBD5E1"
    readonly property color inverseSurface: "#FF0F172A"
    readonly property color inkOnInverseSurface: "#FFFFFFFF"
    readonly property color inversePrimary: "#FFC5E3FF"
    readonly property color scrim: "#FF000000"
    readonly property color background: "#FFFFFFFF"
    readonly property color inkOnBackground: "#FF000000"

    readonly property color pageBackground: "#FFF8FAFC"
    readonly property color hintText: "#FF94A3B8"

    // Size figures: labels in black at 54 %, values in black at 87 %, the compressed
    // size in blue and the saving in green.
    readonly property color figureLabel: "#8A000000"
    readonly property color figureValue: "#DD000000"
    readonly property color figureCompressed: "#FF2196F3"
    readonly property color figureSaved: "#FF4CAF50"
    // Plain black, where a screen asks for it by name (the PDF's compressed size, the
    // policy pages' back arrow).
    readonly property color black: "#FF000000"

    // Progress bars and circles, which the scheme does not list: the indicator in the
    // primary colour on the highest surface container.
    readonly property color progressIndicator: primary
    readonly property color progressTrack: surfaceContainerHighest

    // Components
    readonly property int cardRadius: 12
    readonly property color cardBorder: outline
    readonly property int buttonRadius: 8
    readonly property int filledButtonHorizontalPadding: 24
    readonly property int filledButtonVerticalPadding: 12
    readonly property color disabledFill: "#FFCBD5E1"
    readonly property color disabledText: "#FFA1AEC7"
    readonly property color iconButtonColor: inkOnSurface
    readonly property int textButtonRadius: 6
    readonly property int inputRadius: 8
    readonly property color inputFill: surfaceContainerHighest
    readonly property color inputBorder: outline
    readonly property color inputFocusedBorder: primary
    readonly property color inputErrorBorder: error
    readonly property color inputDisabledBorder: outlineVariant
    readonly property color inputLabel: inkOnSurfaceVariant
    readonly property int dialogRadius: 12
    readonly property color tabIndicator: primary
    readonly property color tabSelectedLabel: primary
    readonly property color tabUnselectedLabel: hintText
    readonly property color dividerColor: outline
    readonly property int dividerSpace: 16
    readonly property color messageBarBackground: inkOnSurface
    readonly property int messageBarRadius: 8
}
