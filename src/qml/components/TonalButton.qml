import QtQuick
import Compactra

// The pale green header action of every tool screen.
FilledButton {
    fill: AppTheme.secondaryContainer
    ink: AppTheme.inkOnSecondaryContainer
}
