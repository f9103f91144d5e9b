import "./styles/index.css";
import { bootstrap } from "./bootstrap";
import { AppRoot } from "./screens/AppRoot";
import { appServices } from "./screens/appServices";

bootstrap(document, location.search, () => <AppRoot services={appServices} />);
