import "./styles/index.css";
import { bootstrap } from "./bootstrap";
import { AppRoot } from "./screens/root/AppRoot";
import { appServices } from "./screens/root/appServices";

bootstrap(document, location.search, () => <AppRoot services={appServices} />);
