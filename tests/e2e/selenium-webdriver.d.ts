// The part of selenium-webdriver's API the end-to-end tests use (the package
// ships no type declarations).
declare module "selenium-webdriver" {
  export class Capabilities {
    constructor(values?: Record<string, unknown>);
  }
  export class By {
    static css(selector: string): By;
  }
  export class WebElement {
    sendKeys(...keys: string[]): Promise<void>;
    clear(): Promise<void>;
    click(): Promise<void>;
    getAttribute(name: string): Promise<string | null>;
    getText(): Promise<string>;
  }
  export class WebDriver {
    findElement(locator: By): Promise<WebElement>;
    static createSession(executor: unknown, capabilities: Capabilities): WebDriver & Promise<WebDriver>;
    getWindowHandle(): Promise<string>;
    getAllWindowHandles(): Promise<string[]>;
    getTitle(): Promise<string>;
    getCurrentUrl(): Promise<string>;
    executeScript(script: string, ...args: unknown[]): Promise<unknown>;
    executeAsyncScript(script: string, ...args: unknown[]): Promise<unknown>;
    switchTo(): { window(handle: string): Promise<void>; activeElement(): Promise<WebElement> };
    navigate(): { refresh(): Promise<void> };
    manage(): {
      setTimeouts(timeouts: { script?: number; pageLoad?: number; implicit?: number }): Promise<void>;
      window(): { maximize(): Promise<void> };
    };
    sleep(ms: number): Promise<void>;
    close(): Promise<void>;
    quit(): Promise<void>;
  }
}

declare module "selenium-webdriver/http/index.js" {
  export class HttpClient {
    constructor(url: string);
  }
  export class Executor {
    constructor(client: HttpClient);
  }
}
