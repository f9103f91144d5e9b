import "./styles/index.css";
import { createRoot } from "react-dom/client";
import { StartScreen } from "./screens/StartScreen";

const root = document.getElementById("root");
if (root) createRoot(root).render(<StartScreen />);
