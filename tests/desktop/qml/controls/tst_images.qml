import QtQuick
import QtTest

TestCase {
    id: testCase

    name: "Images"

    Component {
        id: imageComponent

        Image {}
    }

    function test_imageLoads_data() {
        return [
            { tag: "pulldown-normal", file: "pulldown-normal.svg" },
            { tag: "pulldown-focus-pressed", file: "pulldown-focus-pressed.svg" },
            { tag: "pulldown-disabled", file: "pulldown-disabled.svg" },
            { tag: "pulldown-error", file: "pulldown-error.svg" },
            { tag: "pulldown-open", file: "pulldown-open.svg" },
            { tag: "pulldown-error-open", file: "pulldown-error-open.svg" },
            { tag: "sort-normal", file: "sort-normal.svg" },
            { tag: "sort-ascend", file: "sort-ascend.svg" },
            { tag: "sort-descend", file: "sort-descend.svg" },
            { tag: "success", file: "success.png", width: 81, height: 81 },
            { tag: "failed", file: "failed.png", width: 81, height: 81 }
        ]
    }

    function test_imageLoads(data) {
        const image = createTemporaryObject(imageComponent, testCase, { source: "qrc:/images/" + data.file })
        verify(image)
        tryCompare(image, "status", Image.Ready)
        verify(image.implicitWidth > 0 && image.implicitHeight > 0)
        if (data.width !== undefined) {
            compare(image.implicitWidth, data.width)
            compare(image.implicitHeight, data.height)
        }
    }
}
