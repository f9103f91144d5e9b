// A generated sample store: the reference data the cloud sends with its catalogue pages.
import type { CatalogProduct as WireProduct } from "../../web/records/catalogProduct";
import type { CatalogPage, CatalogVoucher } from "../../web/data/catalogPage";
import type { CatalogCustomer } from "../../web/data/customerStore";
import { cnpj, cpf, ean13, luhnCheckDigit, padDigits, pick, randomInt, seededRandom } from "./digits";
import { pinHash, PIN_ITERATIONS } from "./pinHash";

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

/** A catalogue product as the register reads it, every field given. */
export type CatalogProduct = Omit<Required<WireProduct>, "barcodes"> & { barcodes: NonNullable<WireProduct["barcodes"]> };

type Category = Required<CatalogPage["categories"][number]>;

export type SampleOperator = NonNullable<CatalogPage["operators"]>[number];

/** A customer as the register reads it from the catalogue, every field given. */
export type SampleCustomer = Required<CatalogCustomer>;

type SampleVoucher = Required<CatalogVoucher>;

export interface SampleStore {
  products: CatalogProduct[];
  categories: Category[];
  operators: SampleOperator[];
  /** The PINs of the sample operators, for the start-up banner and the tests; never sent. */
  pins: { name: string; role: string; pin: string }[];
  customers: SampleCustomer[];
  storeSettings: JsonObject;
  terminalSettings: JsonObject;
  promotions: JsonObject[];
  comunicados: JsonObject[];
  stock: Map<string, number>;
  vouchers: SampleVoucher[];
  serials: { serial: string; productId: string }[];
  pixKeys: JsonObject[];
  store: { name: string; document: string; address: string };
  fiscal: { mode: string; environment: string };
  pixGateway: JsonObject | null;
  pos: JsonObject | null;
  contingencia: JsonObject | null;
  ultimoNumeroContingencia: number | null;
  minAppVersion: string | null;
}

export interface SampleStoreOptions {
  products?: number;
  seed?: number;
  /** PBKDF2 iterations of the operators' PIN hashes (the register's own hashes use 100000). */
  pinIterations?: number;
  /** The instant the store is generated at. */
  now?: number;
}

const categories: Category[] = [
  { id: "cat-mercearia", name: "Mercearia", setor: null },
  { id: "cat-bebidas", name: "Bebidas", setor: "bar" },
  { id: "cat-hortifruti", name: "Hortifrúti", setor: null },
  { id: "cat-padaria", name: "Padaria", setor: "cozinha" },
  { id: "cat-lanches", name: "Lanches", setor: "cozinha" },
  { id: "cat-limpeza", name: "Limpeza", setor: null },
  { id: "cat-higiene", name: "Higiene", setor: null },
  { id: "cat-vestuario", name: "Vestuário", setor: null },
  { id: "cat-eletronicos", name: "Eletrônicos", setor: null },
];

const generatedKinds: { base: string; categoryId: string; min: number; max: number; sizes: string[] }[] = [
  { base: "Arroz", categoryId: "cat-mercearia", min: 599, max: 3499, sizes: ["1 kg", "2 kg", "5 kg"] },
  { base: "Feijão", categoryId: "cat-mercearia", min: 499, max: 1299, sizes: ["500 g", "1 kg"] },
  { base: "Macarrão", categoryId: "cat-mercearia", min: 299, max: 899, sizes: ["500 g", "1 kg"] },
  { base: "Café", categoryId: "cat-mercearia", min: 899, max: 3299, sizes: ["250 g", "500 g"] },
  { base: "Açúcar", categoryId: "cat-mercearia", min: 399, max: 1199, sizes: ["1 kg", "5 kg"] },
  { base: "Biscoito", categoryId: "cat-mercearia", min: 199, max: 699, sizes: ["100 g", "200 g", "400 g"] },
  { base: "Refrigerante", categoryId: "cat-bebidas", min: 499, max: 1199, sizes: ["350 ml", "600 ml", "2 L"] },
  { base: "Suco", categoryId: "cat-bebidas", min: 399, max: 1099, sizes: ["200 ml", "1 L"] },
  { base: "Água mineral", categoryId: "cat-bebidas", min: 150, max: 599, sizes: ["500 ml", "1,5 L"] },
  { base: "Detergente", categoryId: "cat-limpeza", min: 199, max: 499, sizes: ["500 ml"] },
  { base: "Sabão em pó", categoryId: "cat-limpeza", min: 999, max: 2999, sizes: ["800 g", "1,6 kg"] },
  { base: "Sabonete", categoryId: "cat-higiene", min: 199, max: 599, sizes: ["85 g", "90 g"] },
  { base: "Creme dental", categoryId: "cat-higiene", min: 299, max: 999, sizes: ["70 g", "90 g"] },
  { base: "Xampu", categoryId: "cat-higiene", min: 999, max: 2999, sizes: ["300 ml", "400 ml"] },
];

const brands = ["Aurora", "Bom Dia", "Campo Belo", "Dona Rosa", "Estrela", "Fazendinha", "Girassol", "Horizonte", "Ipê", "Jequitibá", "Lagoa", "Mantiqueira"];

/** The operators of the sample store; their PINs pass the register's PIN rules. */
const sampleOperators: { id: string; name: string; role: string; pin: string; permissions?: string[] }[] = [
  { id: "op-dono", name: "Marta Souza", role: "dono", pin: "2580" },
  { id: "op-gerente", name: "Rui Almeida", role: "gerente", pin: "1470" },
  { id: "op-operador", name: "Caio Lima", role: "operador", pin: "3690" },
  { id: "op-estoquista", name: "Lia Santos", role: "estoquista", pin: "4812" },
  // A store role that sells but may not open or close the cash session.
  { id: "op-atendente", name: "Bia Rocha", role: "p:atendente", pin: "5913", permissions: ["produtos.ver", "venda.registrar"] },
];

function product(fields: Partial<CatalogProduct> & Pick<CatalogProduct, "id" | "name" | "priceCents">, now: number): CatalogProduct {
  return {
    internalCode: null,
    unit: "UN",
    categoryId: null,
    ncm: "21069090",
    cest: null,
    taxProfileId: "tp-padrao",
    active: true,
    updatedAt: now,
    serialControl: false,
    parentId: null,
    variantLabel: null,
    netContent: null,
    netContentUnit: null,
    imageUrl: null,
    barcodes: [],
    ...fields,
  };
}

/** Hand-made products that the demo and the tests rely on: fixed codes, weighed items, serials, variants, packs. */
function curatedProducts(now: number): CatalogProduct[] {
  return [
    product(
      {
        id: "prd-cafe-500",
        name: "Café Torrado Estrela 500 g",
        priceCents: 1890,
        internalCode: "2001",
        categoryId: "cat-mercearia",
        ncm: "09012100",
        netContent: 500,
        netContentUnit: "g",
        barcodes: [{ code: "7891000100103", quantity: 1 }],
      },
      now,
    ),
    product(
      {
        id: "prd-refri-lata",
        name: "Refrigerante Cola Lata 350 ml",
        priceCents: 550,
        internalCode: "2002",
        categoryId: "cat-bebidas",
        ncm: "22021000",
        cest: "0300700",
        netContent: 350,
        netContentUnit: "ml",
        barcodes: [
          { code: "7894900011517", quantity: 1 },
          { code: "17894900011514", quantity: 12 },
        ],
      },
      now,
    ),
    product(
      {
        id: "prd-agua-500",
        name: "Água Mineral 500 ml",
        priceCents: 300,
        internalCode: "2003",
        categoryId: "cat-bebidas",
        ncm: "22011000",
        barcodes: [{ code: "7896000000019", quantity: 1 }],
      },
      now,
    ),
    product(
      { id: "prd-pao-frances", name: "Pão Francês", priceCents: 1699, unit: "KG", internalCode: "1001", categoryId: "cat-padaria", ncm: "19059090" },
      now,
    ),
    product({ id: "prd-banana", name: "Banana Prata", priceCents: 699, unit: "KG", internalCode: "1002", categoryId: "cat-hortifruti", ncm: "08039000" }, now),
    product(
      { id: "prd-queijo", name: "Queijo Minas Frescal", priceCents: 4590, unit: "KG", internalCode: "1003", categoryId: "cat-mercearia", ncm: "04061010" },
      now,
    ),
    product({ id: "prd-x-burguer", name: "X-Búrguer", priceCents: 2490, internalCode: "3001", categoryId: "cat-lanches", ncm: "16025000" }, now),
    product({ id: "prd-suco-laranja", name: "Suco de Laranja 300 ml", priceCents: 990, internalCode: "3002", categoryId: "cat-bebidas", ncm: "20091200" }, now),
    product(
      {
        id: "prd-celular",
        name: "Celular Andromeda 128 GB",
        priceCents: 129900,
        internalCode: "4001",
        categoryId: "cat-eletronicos",
        ncm: "85171231",
        serialControl: true,
        barcodes: [{ code: "7899999000015", quantity: 1 }],
      },
      now,
    ),
    product({ id: "prd-camiseta", name: "Camiseta Básica", priceCents: 4990, internalCode: "5000", categoryId: "cat-vestuario", ncm: "61091000" }, now),
    product(
      {
        id: "prd-camiseta-p",
        name: "Camiseta Básica P",
        priceCents: 4990,
        internalCode: "5001",
        categoryId: "cat-vestuario",
        ncm: "61091000",
        parentId: "prd-camiseta",
        variantLabel: "P",
        barcodes: [{ code: "7898888000013", quantity: 1 }],
      },
      now,
    ),
    product(
      {
        id: "prd-camiseta-m",
        name: "Camiseta Básica M",
        priceCents: 4990,
        internalCode: "5002",
        categoryId: "cat-vestuario",
        ncm: "61091000",
        parentId: "prd-camiseta",
        variantLabel: "M",
        barcodes: [{ code: "7898888000020", quantity: 1 }],
      },
      now,
    ),
    product(
      {
        id: "prd-camiseta-g",
        name: "Camiseta Básica G",
        priceCents: 5490,
        internalCode: "5003",
        categoryId: "cat-vestuario",
        ncm: "61091000",
        parentId: "prd-camiseta",
        variantLabel: "G",
        barcodes: [{ code: "7898888000037", quantity: 1 }],
      },
      now,
    ),
    product(
      {
        id: "prd-descontinuado",
        name: "Bolacha Antiga (fora de linha)",
        priceCents: 250,
        internalCode: "2999",
        categoryId: "cat-mercearia",
        active: false,
        barcodes: [{ code: "7891111111111", quantity: 1 }],
      },
      now,
    ),
  ];
}

function generatedProduct(index: number, rand: () => number, now: number): CatalogProduct {
  const kind = generatedKinds[index % generatedKinds.length];
  const brand = pick(rand, brands);
  const size = pick(rand, kind.sizes);
  const serial = padDigits(index + 1, 6);
  return product(
    {
      id: "prd-" + serial,
      name: `${kind.base} ${brand} ${size} #${index + 1}`,
      priceCents: randomInt(rand, kind.min, kind.max),
      internalCode: String(100000 + index),
      categoryId: kind.categoryId,
      barcodes: [{ code: ean13("789" + padDigits(index + 1, 9)), quantity: 1 }],
    },
    now,
  );
}

function imei(body14: string): string {
  return body14 + luhnCheckDigit(body14);
}

function sampleCustomers(now: number, rand: () => number): SampleCustomer[] {
  const names = [
    "Ana Beatriz Costa",
    "Bruno Carvalho",
    "Carla Mendes",
    "Diego Fernandes",
    "Eduarda Rocha",
    "Fábio Nogueira",
    "Gabriela Pires",
    "Henrique Barros",
    "Isabela Duarte",
    "João Pedro Martins",
    "Karina Teixeira",
    "Leonardo Dias",
  ];
  return names.map((name, i) => ({
    id: "cli-" + padDigits(i + 1, 4),
    name,
    document: cpf(padDigits(123450000 + i * 7919, 9)),
    phone: "119" + padDigits(80000000 + randomInt(rand, 0, 9999999), 8),
    creditLimitCents: i % 3 === 0 ? 50000 : null,
    balanceCents: i % 3 === 0 ? 12000 : 0,
    crediarioOpenCents: 0,
    referralCode: i === 0 ? "ANA10" : null,
    benefits:
      i === 0
        ? [
            {
              id: "ben-indicador-1",
              role: "indicador",
              tipo: "pct",
              valor: 1000,
              minCompraCents: 5000,
              tetoCents: 3000,
              acumulaPromocao: false,
              expiresAt: now + 30 * 86400000,
            },
          ]
        : [],
    loyaltyCode: i < 4 ? "FID" + padDigits(i + 1, 5) : null,
    loyaltyPoints: i < 4 ? 150 * (i + 1) : 0,
  }));
}

export function generateSampleStore(options: SampleStoreOptions = {}): SampleStore {
  const count = options.products ?? 2000;
  const now = options.now ?? Date.now();
  const rand = seededRandom(options.seed ?? 20261217);
  const iterations = options.pinIterations ?? PIN_ITERATIONS;

  const curated = curatedProducts(now);
  const products = curated.slice(0, Math.min(count, curated.length));
  for (let i = 0; products.length < count; i++) products.push(generatedProduct(i, rand, now));

  const stock = new Map<string, number>();
  for (const p of products) stock.set(p.id, p.unit === "KG" ? randomInt(rand, 0, 40000) : randomInt(rand, 0, 200) * 1000);
  if (stock.has("prd-celular")) stock.set("prd-celular", 3000);

  const storeDocument = cnpj("112223330001");
  const customers = sampleCustomers(now, rand);

  return {
    products,
    categories: categories.map((c) => ({ ...c })),
    operators: sampleOperators.map(({ id, name, role, pin, permissions }) => ({
      id,
      name,
      role,
      pinHash: pinHash(pin, iterations),
      ...(permissions ? { permissions: [...permissions] } : {}),
    })),
    pins: sampleOperators.map(({ name, role, pin }) => ({ name, role, pin })),
    customers,
    storeSettings: {
      "pdv.cupom": { impressao: "perguntar", rodape: "Obrigado pela preferência!" },
      "pdv.trocas": { valeDias: 90 },
      "pdv.descontoMaxOperador": 5,
      "pdv.comanda": { modo: "caixa", taxaServicoPct: 10 },
      "pdv.estoque": { semEstoque: "avisar" },
      "pdv.parcelamento": { maxParcelas: 6, semJuros: 3, jurosMesPct: 2.99, parcelaMinCents: 1000 },
      "pdv.pixComprovante": { modo: "acima", acimaCents: 20000 },
      "pdv.marca": { cor: "#2563eb" },
    },
    terminalSettings: {
      "pdv.impressora": { tipo: "nenhuma", largura: 80 },
      "pdv.favoritos": products.slice(0, 6).map((p) => p.id),
    },
    promotions: [
      { id: "promo-refri-6", name: "Leve 6 latas por R$ 4,50 cada", productId: "prd-refri-lata", type: "quantidade", promoPriceCents: 450, minQty: 6 },
      { id: "promo-agua-3x2", name: "Água: leve 3 pague 2", productId: "prd-agua-500", type: "levepague", buyQty: 3, payQty: 2 },
    ],
    comunicados: [
      {
        id: "com-boas-vindas",
        kind: "info",
        title: "Bem-vindo ao caixa de demonstração",
        body: "Esta loja é gerada pela nuvem local de desenvolvimento.",
        startsAt: now - 86400000,
        endsAt: now + 365 * 86400000,
      },
    ],
    stock,
    vouchers: [
      { code: "VALE-ABC234", balanceCents: 2500, expiresAt: now + 60 * 86400000, customerId: null },
      { code: "VALE-XYZ789", balanceCents: 10000, expiresAt: now + 30 * 86400000, customerId: customers[1]?.id ?? null },
    ],
    serials:
      curated.some((p) => p.id === "prd-celular") && count >= curated.length
        ? [1, 2, 3].map((n) => ({ serial: imei("35123456" + padDigits(n, 6)), productId: "prd-celular" }))
        : [],
    pixKeys: [{ id: "pix-loja", keyType: "cnpj", key: storeDocument, merchantName: "LOJA EXEMPLO", merchantCity: "SAO PAULO", isDefault: true }],
    store: { name: "Loja Exemplo", document: storeDocument, address: "Rua das Flores, 123 - Centro, São Paulo - SP" },
    fiscal: { mode: "nao_fiscal", environment: "homologacao" },
    pixGateway: null,
    pos: null,
    contingencia: null,
    ultimoNumeroContingencia: null,
    minAppVersion: null,
  };
}
