/** The version the web application reports to the cloud (the program's package version). */
export const frontendVersion: string = __APP_VERSION__;
