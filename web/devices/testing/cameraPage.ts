// Entry of the page that browser tests build to drive the camera reader.
import * as camera from "../camera";

(window as unknown as { camera: typeof camera }).camera = camera;
