// Permission keys, built-in roles and the permission set of an operator.
import type { Operator } from "../records/operators";

export const permissionCatalog = [
  { key: "loja.configurar", label: "Configurar loja, cupom e terminais" },
  { key: "usuarios.gerenciar", label: "Criar e editar usuários" },
  { key: "produtos.ver", label: "Consultar produtos e preços" },
  { key: "produtos.editar", label: "Cadastrar e editar produtos" },
  { key: "precos.alterar", label: "Alterar preços" },
  { key: "venda.registrar", label: "Vender" },
  { key: "venda.desconto", label: "Dar desconto até o limite do papel" },
  { key: "venda.autorizar", label: "Autorizar cancelamento e desconto acima do limite" },
  { key: "venda.sem_estoque", label: "Autorizar no caixa a venda de produto sem estoque" },
  { key: "caixa.operar", label: "Abrir, fechar, sangria e suprimento" },
  { key: "pagamento.receber", label: "Receber pagamentos" },
  { key: "pix.confirmarSemComprovante", label: "Confirmar PIX manual sem comprovante" },
  { key: "pix.conciliar", label: "Conferir os PIX manuais contra o extrato do banco" },
  { key: "relatorios.ver", label: "Ver relatórios da loja" },
  { key: "relatorios.avancados", label: "Ver relatórios avançados" },
  { key: "financeiro.ver", label: "Ver contas a pagar e a receber e o lucro" },
  { key: "financeiro.editar", label: "Lançar, pagar e excluir contas a pagar e a receber" },
  { key: "estoque.movimentar", label: "Entrada de mercadoria e ajustes" },
  { key: "estoque.inventario", label: "Inventário, lote e validade" },
  { key: "estoque.transferir", label: "Transferir estoque entre lojas e receber transferências" },
  { key: "clientes.gerenciar", label: "Cadastrar e identificar clientes" },
  { key: "clientes.cadastrar", label: "Cadastrar cliente no caixa (confirma com o próprio PIN)" },
  {
    key: "clientes.credito",
    label: "Definir e alterar o limite de crédito do cliente (e liberar venda acima dele)",
  },
  { key: "fiado.receber", label: "Vender fiado e dar baixa" },
  { key: "fidelidade.ajustar", label: "Ajustar pontos de fidelidade e trocar o cartão do cliente" },
  { key: "crediario.operar", label: "Vender no crediário e dar baixa nas parcelas" },
  { key: "locacao.operar", label: "Locação: contratos, retirada, devolução e pagamentos" },
  { key: "agenda.operar", label: "Agenda: marcar, mover, atender e cancelar horários" },
  {
    key: "agenda.configurar",
    label: "Agenda: serviços, profissionais, horários de trabalho e lembretes",
  },
  { key: "papeis.personalizar", label: "Criar papéis próprios" },
  { key: "api.gerenciar", label: "Chaves de API, webhooks e exportação dos dados" },
] as const;

export type PermissionKey = (typeof permissionCatalog)[number]["key"];

const catalogKeys: readonly PermissionKey[] = permissionCatalog.map((p) => p.key);

/** Account and administration keys: only the role dono holds them. */
export const accountPermissions: readonly PermissionKey[] = ["loja.configurar", "usuarios.gerenciar", "papeis.personalizar", "api.gerenciar"];

export type BuiltInRole = "dono" | "gerente" | "operador" | "estoquista";

function inCatalogOrder(keys: Iterable<string>): PermissionKey[] {
  const wanted = new Set(keys);
  return catalogKeys.filter((k) => wanted.has(k));
}

export const builtInRoles: Readonly<Record<BuiltInRole, { name: string; permissions: readonly PermissionKey[] }>> = {
  dono: { name: "Dono", permissions: catalogKeys },
  gerente: {
    name: "Gerente",
    permissions: catalogKeys.filter((k) => !accountPermissions.includes(k) && k !== "clientes.credito"),
  },
  operador: {
    name: "Operador de caixa",
    permissions: inCatalogOrder([
      "produtos.ver",
      "venda.registrar",
      "venda.desconto",
      "caixa.operar",
      "pagamento.receber",
      "clientes.gerenciar",
      "clientes.cadastrar",
      "fiado.receber",
      "crediario.operar",
      "locacao.operar",
      "agenda.operar",
    ]),
  },
  estoquista: {
    name: "Estoquista",
    permissions: inCatalogOrder(["produtos.ver", "estoque.movimentar", "estoque.inventario", "estoque.transferir"]),
  },
};

export function isBuiltInRole(role: string): role is BuiltInRole {
  return Object.prototype.hasOwnProperty.call(builtInRoles, role);
}

export function isCustomRole(role: string): boolean {
  return role.startsWith("p:");
}

/** The permission set of a role and an optional explicit list, in catalogue order. */
export function rolePermissions(role: string, list: readonly string[] | null | undefined): PermissionKey[] {
  if (role === "dono") return [...catalogKeys];
  const hasList = Array.isArray(list);
  if (isBuiltInRole(role) && !hasList) return [...builtInRoles[role].permissions];
  if (!hasList || !(isBuiltInRole(role) || isCustomRole(role))) return [];
  return inCatalogOrder(list).filter((k) => !accountPermissions.includes(k));
}

export function operatorPermissions(operator: Operator): PermissionKey[] {
  return rolePermissions(operator.role, operator.permissions ?? null);
}

export function operatorCan(operator: Operator, key: string): boolean {
  return (operatorPermissions(operator) as string[]).includes(key);
}

/** The screens' form: false while nobody is logged in. */
export function hasPermission(state: { operator: Operator | null }, key: string): boolean {
  return state.operator !== null && state.operator !== undefined && operatorCan(state.operator, key);
}
